// SPDX-License-Identifier: GPL-3.0-or-later
// A download run over 500 securities x 250 days against a quote service on loopback, and the
// same 500 fetches alone: the difference is what the engine itself costs per security.
#include "QuietProgress.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "quotes/DailyQuotes.h"
#include "quotes/HttpClient.h"
#include "store/MetaStockWriter.h"
#include "support/FakeQuoteService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>

namespace {
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int securities = numberArguments(argc, argv).value(0, 500); // [N]
    QTemporaryDir home;
    qputenv("TARNWICK_HOME", QFile::encodeName(home.path()));
    // The classic CSV service on loopback, not paced: the engine's own cost is what is measured.
    SettingsStore::save("Tarnwick", "Services", "Source", "classic");
    SettingsStore::save("Tarnwick", "Network", "RequestsPerSecondPerHost", "0");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate today(2024, 12, 31);
    Clock::setTodayForTests(today);

    FakeQuoteService service;
    QList<FakeQuoteService::DailyRow> days =
        FakeQuoteService::generateDays(QDate(2024, 1, 1), today);
    days = days.mid(days.size() - 250);
    const QDate first = days.first().date;
    const QString dir = home.filePath(QStringLiteral("data"));
    {
        ms::MetaStockWriter w;
        w.CreateFolder(dir.toStdString());
        w.OpenFolder(dir.toStdString());
        for (int i = 0; i < securities; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i);
            service.setHistory(symbol, days);
            w.CreateSecurity(symbol.toStdString(), symbol.toStdString(), 1);
            w.CloseSecurity();
            shared().DownloadList.append({symbol, formatLocaleDate(dateToDateNumber(first)), dir});
        }
    }

    DailyQuotes daily;
    daily.baseUrl = service.baseUrl();
    QElapsedTimer t;
    double cpu = cpuMs();
    t.start();
    for (int i = 0; i < securities; ++i)
        daily.downloadDailyQuotes(QStringLiteral("S%1").arg(i), first, today);
    const double fetchMs = double(t.nsecsElapsed()) / 1e6;
    const double fetchCpu = cpuMs() - cpu;

    QuietProgress quiet;
    DownloadEngine engine(quiet);
    engine.historyUrl = service.baseUrl();
    cpu = cpuMs();
    t.restart();
    engine.runDownload();
    const double runMs = double(t.nsecsElapsed()) / 1e6;
    const double runCpu = cpuMs() - cpu;

    QTextStream out(stdout);
    out << "securities " << securities << ", days each " << days.size() << ", results OK "
        << engine.completedCount << '\n'
        << "fetch alone:  " << fetchMs << " ms (" << fetchMs / securities << " ms a security)\n"
        << "download run: " << runMs << " ms (" << runMs / securities << " ms a security)\n"
        << "engine's own: " << (runMs - fetchMs) / securities << " ms a security, "
        << 100.0 * (runMs - fetchMs) / fetchMs << " % on top of the fetches\n"
        << "engine's own CPU: " << (runCpu - fetchCpu) / securities
        << " ms a security (the rest is "
        << "waiting for the disk to confirm each write)\n";
    return engine.completedCount == securities ? 0 : 1;
}

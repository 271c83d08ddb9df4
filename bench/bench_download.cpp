// SPDX-License-Identifier: GPL-3.0-or-later
// A download run over 500 securities x 250 days against a quote service on loopback, and the
// same 500 fetches alone: the difference is what the engine itself costs per security.
#include "QuietProgress.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "quotes/QuoteSource.h"
#include "quotes/QuoteSources.h"
#include "store/MetaStockWriter.h"
#include "support/FakeQuoteService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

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
    // The run as the download window hands it over: the settings' run, the service's address.
    DownloadRun run = DownloadRun::fromSettings();
    run.services.settings.insert(QStringLiteral("HistoricalQuoteUrl"), service.baseUrl());
    {
        ms::MetaStockWriter w;
        w.CreateFolder(dir.toStdString());
        w.OpenFolder(dir.toStdString());
        for (int i = 0; i < securities; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i);
            service.setHistory(symbol, days);
            w.CreateSecurity(symbol.toStdString(), symbol.toStdString(), 1);
            w.CloseSecurity();
            run.items.append({symbol, {}, first, dir});
        }
    }

    // The fetches alone: the run's own source, asked for each security's history in turn.
    const std::unique_ptr<QuoteSource> source =
        QuoteSources::create(run.services.sources.value(0), run.services);
    QElapsedTimer t;
    double cpu = cpuMs();
    t.start();
    int fetched = 0;
    for (int i = 0; i < securities; ++i) {
        const QuoteHistory answer = source->history(QStringLiteral("S%1").arg(i), first, today);
        if (answer.records.size() == days.size())
            ++fetched;
    }
    const double fetchMs = double(t.nsecsElapsed()) / 1e6;
    const double fetchCpu = cpuMs() - cpu;

    QuietProgress quiet;
    DownloadEngine engine(quiet);
    cpu = cpuMs();
    t.restart();
    const RunResult result = engine.run(run);
    const double runMs = double(t.nsecsElapsed()) / 1e6;
    const double runCpu = cpuMs() - cpu;

    QTextStream out(stdout);
    const int completed = result.count(Outcome::Ok);
    out << "securities " << securities << ", days each " << days.size() << ", fetched whole "
        << fetched << ", results OK " << completed << '\n'
        << "fetch alone:  " << fetchMs << " ms (" << fetchMs / securities << " ms a security)\n"
        << "download run: " << runMs << " ms (" << runMs / securities << " ms a security)\n"
        << "engine's own: " << (runMs - fetchMs) / securities << " ms a security, "
        << 100.0 * (runMs - fetchMs) / fetchMs << " % on top of the fetches\n"
        << "engine's own CPU: " << (runCpu - fetchCpu) / securities
        << " ms a security (the rest is "
        << "waiting for the disk to confirm each write)\n";
    return fetched == securities && completed == securities ? 0 : 1;
}

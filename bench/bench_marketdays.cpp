// SPDX-License-Identifier: GPL-3.0-or-later
// Whole market days at a folder's scale, against fakes on loopback that answer after a delay:
// one grouped answer read and matched to the folder; the nightly update of a folder missing one
// market day with Massive configured, and the same update with the chart service alone; a
// folder catching up five missing days.
#include "QuietProgress.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "quotes/MassiveGrouped.h"
#include "quotes/MassiveSource.h"
#include "store/MetaStockWriter.h"
#include "support/FakeChartService.h"
#include "support/FakeMassiveService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QString symbolOf(int i)
{
    // Letters only, as US tickers are; a few share classes among them.
    QString s;
    for (int n = i; s.size() < 3 || n > 0; n /= 26)
        s.prepend(QChar(u'A' + n % 26));
    return i % 97 == 0 ? s + QStringLiteral("-B") : s;
}

// A grouped answer as Massive gives it: every field of every bar, `tickers` bars.
QByteArray groupedBody(int tickers, const QDate& day)
{
    QByteArray body = "{\"queryCount\":" + QByteArray::number(tickers) +
                      ",\"resultsCount\":" + QByteArray::number(tickers) +
                      ",\"adjusted\":true,\"results\":[";
    const QByteArray stamp = QByteArray::number(FakeMassiveService::closeStamp(day));
    for (int i = 0; i < tickers; ++i) {
        const double close = 10 + (i % 4000) * 0.37;
        body += (i ? "," : "") + QByteArray("{\"T\":\"") +
                MassiveSource::description().sourceSymbol(symbolOf(i)).toLatin1() +
                "\",\"v\":" + QByteArray::number(100000 + i * 13) +
                ",\"vw\":" + QByteArray::number(close + 0.0123, 'f', 4) +
                ",\"o\":" + QByteArray::number(close - 0.05, 'f', 2) +
                ",\"c\":" + QByteArray::number(close, 'f', 2) +
                ",\"h\":" + QByteArray::number(close + 0.31, 'f', 2) +
                ",\"l\":" + QByteArray::number(close - 0.27, 'f', 2) + ",\"t\":" + stamp +
                ",\"n\":" + QByteArray::number(500 + i % 9000) + '}';
    }
    return body + "],\"status\":\"OK\",\"request_id\":\"b\"}";
}

struct Figures
{
    double wallMs = 0, cpuMs = 0;
    int ok = 0, marketDay = 0;
};

Figures timedRun(const DownloadRun& run)
{
    QuietProgress quiet;
    DownloadEngine engine(quiet);
    QElapsedTimer t;
    const double cpu = cpuMs();
    t.start();
    const RunResult result = engine.run(run);
    Figures f{double(t.nsecsElapsed()) / 1e6, cpuMs() - cpu, 0, 0};
    for (const SecurityResult& r : result.results) {
        f.ok += r.outcome == Outcome::Ok ? 1 : 0;
        f.marketDay += r.via.endsWith(QStringLiteral("(market day)")) ? 1 : 0;
    }
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QList<int> numbers = numberArguments(argc, argv);
    const int securities = numbers.value(0, 6000); // [N [TICKERS [DELAY_MS]]]
    const int tickers = std::max(securities, numbers.value(1, 12000));
    const int delayMs = numbers.value(2, 50);
    QTextStream out(stdout);
    QTemporaryDir home;
    qputenv("TARNWICK_HOME", QFile::encodeName(home.path()));
    // On loopback the services are neither paced nor budgeted: the run's own cost is measured.
    SettingsStore::save("Tarnwick", "Network", "RequestsPerSecondPerHost", "0");
    SettingsStore::save("Tarnwick", "Budgets", "massive/RequestsPerMinute", "0");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate today(2024, 12, 18); // a Wednesday
    Clock::setTodayForTests(today);

    QStringList symbols;
    for (int i = 0; i < securities; ++i)
        symbols << symbolOf(i);

    // One grouped answer, read and matched to the folder's symbols.
    {
        const QByteArray body = groupedBody(tickers, today);
        QList<double> wall, cpu;
        int matched = 0;
        for (int round = 0; round < 15; ++round) {
            QElapsedTimer t;
            const double c = cpuMs();
            t.start();
            MarketDay day;
            MassiveGrouped::read(body, today, day);
            matched = 0;
            for (const QString& symbol : symbols)
                matched += day.bars.contains(symbol) ? 1 : 0;
            wall << double(t.nsecsElapsed()) / 1e6;
            cpu << cpuMs() - c;
        }
        out << QStringLiteral("grouped answer: %1 tickers, %2 bytes, matched %3 of %4 "
                              "securities: %5 ms wall, %6 ms processor (median of 15)\n")
                   .arg(tickers)
                   .arg(body.size())
                   .arg(matched)
                   .arg(securities)
                   .arg(median(wall), 0, 'f', 2)
                   .arg(median(cpu), 0, 'f', 2);
        out.flush();
    }
    if (qEnvironmentVariableIsSet("BENCH_PARSE_ONLY"))
        return 0;

    FakeMassiveService massive;
    FakeChartService chart;
    massive.setDelayMs(delayMs);
    chart.setDelayMs(delayMs);
    const QList<FakeQuoteService::DailyRow> days =
        FakeQuoteService::generateDays(QDate(2024, 11, 1), today);
    QList<FakeMassiveService::Day> massiveDays;
    for (const FakeQuoteService::DailyRow& r : days)
        massiveDays.append({r.date, r.open, r.high, r.low, r.close, r.volume});
    FakeChartService::Security served;
    served.bars = FakeChartService::barsFrom(days);
    for (int i = 0; i < tickers; ++i) {
        massive.setDays(MassiveSource::description().sourceSymbol(symbolOf(i)), massiveDays);
        if (i < securities)
            chart.setSecurity(symbolOf(i), served);
    }

    // A folder whose securities hold the days up to `last`, made by one writer.
    auto folder = [&](const QString& name, const QDate& last) {
        const QString dir = home.filePath(name);
        ms::MetaStockWriter w;
        w.CreateFolder(dir.toStdString());
        w.OpenFolder(dir.toStdString());
        for (const QString& symbol : symbols) {
            w.CreateSecurity(symbol.toStdString(), symbol.toStdString(), 1);
            for (const FakeQuoteService::DailyRow& r : days)
                if (r.date <= last)
                    w.AddRecord(r.date.year() * 10000 + r.date.month() * 100 + r.date.day(), 0,
                                r.open, r.high, r.low, r.close, double(r.volume), 0);
            w.SaveSecurity();
            w.CloseSecurity();
        }
        w.CloseFolder();
        return dir;
    };
    auto runFor = [&](const QString& dir, const QStringList& sources) {
        DownloadRun run = DownloadRun::fromSettings();
        run.services.sources = sources;
        run.services.settings.insert(QStringLiteral("MassiveUrl"), massive.baseUrl());
        run.services.settings.insert(QStringLiteral("MassiveKey"),
                                     QStringLiteral("massive-test-key"));
        run.services.settings.insert(QStringLiteral("ChartQuoteUrl"), chart.baseUrl());
        run.threads = 5;
        for (const QString& symbol : symbols)
            run.items.append({symbol, {}, {}, dir});
        return run;
    };
    auto report = [&](const QString& what, const Figures& f) {
        out << QStringLiteral("%1: %2 requests (massive grouped %3, massive per symbol %4, "
                              "chart %5), %6 of %7 OK (%8 from market days), %9 s wall, "
                              "%10 s processor\n")
                   .arg(what)
                   .arg(massive.service().requests().size() + chart.service().requests().size())
                   .arg(massive.groupedDays().size())
                   .arg(massive.tickerRequests())
                   .arg(chart.service().requests().size())
                   .arg(f.ok)
                   .arg(securities)
                   .arg(f.marketDay)
                   .arg(f.wallMs / 1000, 0, 'f', 2)
                   .arg(f.cpuMs / 1000, 0, 'f', 2);
        out.flush();
        massive.service().clearRequests();
        chart.service().clearRequests();
    };

    const QDate yesterday = today.addDays(-1);
    report(QStringLiteral("nightly, one market day missing, massive and chart"),
           timedRun(runFor(folder(QStringLiteral("nightly-massive"), yesterday),
                           {QStringLiteral("massive"), QStringLiteral("chart")})));
    report(QStringLiteral("catching up five market days, massive and chart"),
           timedRun(runFor(folder(QStringLiteral("five-days"), QDate(2024, 12, 11)),
                           {QStringLiteral("massive"), QStringLiteral("chart")})));
    if (!qEnvironmentVariableIsSet("BENCH_SKIP_CHART"))
        report(QStringLiteral("nightly, one market day missing, chart alone (5 threads)"),
               timedRun(runFor(folder(QStringLiteral("nightly-chart"), yesterday),
                               {QStringLiteral("chart")})));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Sources asked in turn for each security: which failures move on to the next, which reason is
// kept, a source without a usable token, Tiingo's splits, the request rate after refusals.
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "quotes/HttpClient.h"
#include "support/FakeChartService.h"
#include "support/FakeMassiveService.h"
#include "support/FakeTiingoService.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"

#include <QTcpServer>
#include <QTest>

using Row = FakeQuoteService::DailyRow;

namespace {

struct Progress : DownloadProgress
{
    QStringList notes;
    void securityStarting(int, int, const QString&, int, int, int) override {}
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override {}
    void status(const QString&) override {}
    void waiting(const QString&) override {}
    void note(const QString& text) override { notes << text; }
    bool cancelRequested() override { return false; }
};

QList<Row> between(const QList<Row>& rows, const QDate& first, const QDate& last)
{
    QList<Row> out;
    for (const Row& r : rows)
        if (r.date >= first && r.date <= last)
            out.append(r);
    return out;
}

QString closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(s.serverPort());
}

QStringList outcomes(const RunResult& result)
{
    QStringList out;
    for (const SecurityResult& r : result.results)
        out << r.label() + '=' + r.resultText() +
                   (r.reason.kind != Reason::None ? '/' + r.reason.code() : QString());
    return out;
}

} // namespace

class TestSources : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeChartService> m_chart;
    std::unique_ptr<FakeTiingoService> m_tiingo;
    QString m_dir;
    // Wednesday 10 January 2024.
    const QDate m_today{2024, 1, 10};
    QList<Row> m_days;

    DownloadRun sourcesRun(const QStringList& sources, const QString& token = "tiingo-test-token")
    {
        DownloadRun run;
        run.services.sources = sources;
        run.services.settings["ChartQuoteUrl"] = m_chart->baseUrl();
        run.services.settings["TiingoUrl"] = m_tiingo->baseUrl();
        run.services.settings["TiingoToken"] = token;
        run.services.http.requestsPerSecondPerHost = 0;
        run.services.http.timeoutMs = 2000;
        return run;
    }
    // Securities stored up to 5 January; both services know the days after it.
    void securities(DownloadRun& run, const QStringList& symbols, bool chartKnows = true)
    {
        for (const QString& s : symbols) {
            addSecurity(m_dir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            if (chartKnows) {
                FakeChartService::Security sec;
                sec.bars = FakeChartService::barsFrom(m_days);
                m_chart->setSecurity(s, sec);
            }
            m_tiingo->setDays(s, FakeTiingoService::daysFrom(m_days));
            run.items.append({s, s, {}, m_dir});
        }
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_chart = std::make_unique<FakeChartService>();
        m_tiingo = std::make_unique<FakeTiingoService>();
        m_dir = m_home->file("data");
        Clock::setTodayForTests(m_today);
        m_days = FakeQuoteService::generateDays(QDate(2023, 12, 1), m_today);
        HttpRequest::setDelayScaleForTests(0.001);
    }
    void cleanup()
    {
        HttpRequest::setDelayScaleForTests(1);
        Clock::setTodayForTests({});
        m_chart.reset();
        m_tiingo.reset();
        m_home.reset();
    }

    // The next source is asked when the chart service cannot be reached, refuses, turns the
    // request away or fails with 5xx; not when it answers that it does not know the symbol.
    void movesOnOrNot_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("tiingoRequests");
        QTest::newRow("web page with 200") << "blocked"
                                           << "A=OK via tiingo" << 1;
        QTest::newRow("429 throughout") << "429"
                                        << "A=OK via tiingo" << 1;
        QTest::newRow("503 throughout") << "503"
                                        << "A=OK via tiingo" << 1;
        QTest::newRow("500") << "500"
                             << "A=OK via tiingo" << 1;
        QTest::newRow("unreachable") << "closed"
                                     << "A=OK via tiingo" << 1;
        QTest::newRow("not found") << "unknown"
                                   << "A=No Data/NotFound" << 0;
        QTest::newRow("served") << ""
                                << "A=OK" << 0;
    }
    void movesOnOrNot()
    {
        QFETCH(QString, fault);
        QFETCH(QString, outcome);
        QFETCH(int, tiingoRequests);
        DownloadRun run = sourcesRun({"chart", "tiingo"});
        securities(run, {"A"}, fault != "unknown");
        if (fault == "blocked")
            m_chart->setBlocked(true);
        else if (fault == "429" || fault == "503" || fault == "500")
            m_chart->refuse("A", 4, fault.toInt());
        else if (fault == "closed")
            run.services.settings["ChartQuoteUrl"] = closedPort();
        Progress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result), QStringList{outcome});
        QCOMPARE(m_tiingo->service().requests().size(), tiingoRequests);
        const QStringList stored = storedRecords(m_dir, "A");
        QCOMPARE(stored.size(),
                 int(outcome.contains("OK")
                         ? m_days.size()
                         : between(m_days, m_days[0].date, QDate(2024, 1, 5)).size()));
        QVERIFY(progress.notes.isEmpty());
    }

    // A source that serves only one market is not asked for another's security, and the run
    // goes on to the next source; one it serves is asked, and its answer without days ends there.
    void unservedSymbolGoesOn_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("massiveKnows");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("massiveRequests");
        QTest::newRow("another exchange's") << "BHP.AX" << false << "BHP.AX=OK via chart" << 0;
        QTest::newRow("an index") << "^GSPC" << false << "^GSPC=OK via chart" << 0;
        QTest::newRow("a US security") << "AAPL" << true << "AAPL=OK" << 1;
        QTest::newRow("a US symbol without days") << "ZZZZ" << false << "ZZZZ=No Data" << 1;
    }
    void unservedSymbolGoesOn()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, massiveKnows);
        QFETCH(QString, outcome);
        QFETCH(int, massiveRequests);
        FakeMassiveService massive;
        DownloadRun run = sourcesRun({"massive", "chart"});
        run.bulkDays = 0; // each security by itself: whole market days are tst_marketdays'

        run.services.settings["MassiveUrl"] = massive.baseUrl();
        run.services.settings["MassiveKey"] = "massive-test-key";
        securities(run, {symbol});
        if (massiveKnows) {
            QList<FakeMassiveService::Day> days;
            for (const Row& r : m_days)
                days.append({r.date, r.open, r.high, r.low, r.close, r.volume});
            massive.setDays(symbol, days);
        }
        Progress progress;
        DownloadEngine engine(progress);
        QCOMPARE(outcomes(engine.run(run)), QStringList{outcome});
        QCOMPARE(massive.service().requests().size(), massiveRequests);
    }

    // Chart turned the request away and Tiingo does not know the symbol (another exchange's):
    // the reason kept is the chart service's, with Tiingo's answer after it; nothing is written.
    void keepsTheUsefulReason()
    {
        DownloadRun run = sourcesRun({"chart", "tiingo"});
        securities(run, {"BHP.AX"});
        m_tiingo = std::make_unique<FakeTiingoService>(); // knows nothing
        run.services.settings["TiingoUrl"] = m_tiingo->baseUrl();
        m_chart->setBlocked(true);
        const QStringList before = storedRecords(m_dir, "BHP.AX");
        Progress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result), QStringList{"BHP.AX=No Data/Blocked"});
        QCOMPARE(result.results[0].outcome, Outcome::Failed);
        QCOMPARE(result.results[0].reason.text(),
                 QStringLiteral("127.0.0.1: Blocked (the service sent a web page, not data) "
                                "(then tiingo: not found at 127.0.0.1)"));
        QCOMPARE(storedRecords(m_dir, "BHP.AX"), before);
    }

    // A token that is missing or refused: Tiingo is left out for the rest of the run, said once;
    // each security keeps the chart service's reason.
    void sourceWithoutKey_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("tiingoRequests");
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << "" << 0
                              << "tiingo skipped for the rest of the run: 127.0.0.1: no token "
                                 "is set (Services/TiingoToken)";
        QTest::newRow("refused") << "expired" << 1
                                 << "tiingo skipped for the rest of the run: 127.0.0.1: the "
                                    "token was refused (HTTP 401 Unauthorized)";
    }
    void sourceWithoutKey()
    {
        QFETCH(QString, token);
        QFETCH(int, tiingoRequests);
        QFETCH(QString, note);
        DownloadRun run = sourcesRun({"chart", "tiingo"}, token);
        securities(run, {"A", "B", "C"});
        m_chart->setBlocked(true);
        Progress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result),
                 QStringList({"A=No Data/Blocked", "B=No Data/Blocked", "C=No Data/Blocked"}));
        QCOMPARE(m_tiingo->service().requests().size(), tiingoRequests);
        QCOMPARE(progress.notes, QStringList{note});
        QCOMPARE(result.notes, QStringList{note});
        for (const SecurityResult& r : result.results) // the token's refusal is only the note
            QCOMPARE(r.reason.text(),
                     QStringLiteral("127.0.0.1: Blocked (the service sent a web page, not data)"));
        if (!token.isEmpty())
            QVERIFY(!note.contains(token));
        // With Tiingo first and no token, the chart service delivers: "via chart".
        run = sourcesRun({"tiingo", "chart"}, token);
        run.items = {{"A", "A", {}, m_dir}};
        m_chart->setBlocked(false);
        const RunResult second = engine.run(run);
        QCOMPARE(outcomes(second), QStringList{"A=OK via chart"});
    }

    // Only Tiingo, without a token: every security fails with NoKey, the line said once.
    void onlySourceWithoutKey()
    {
        DownloadRun run = sourcesRun({"tiingo"}, "");
        securities(run, {"A", "B"});
        Progress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result), QStringList({"A=No Data/NoKey", "B=No Data/NoKey"}));
        QCOMPARE(progress.notes.size(), 1);
        for (const SecurityResult& r : result.results)
            QCOMPARE(r.reason.text(),
                     QStringLiteral("127.0.0.1: no token is set (Services/TiingoToken)"));
        QVERIFY(result.results[1].reason.serviceFailure());
    }

    // Tiingo's prices as traded with the split's factor on its day: the stored history is
    // adjusted as the chart service's split events have it adjusted.
    void tiingoSplitAdjustsStoredHistory()
    {
        QList<FakeTiingoService::Day> days;
        const QList<Row> rows = between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 10));
        for (const Row& r : rows)
            days.append({r.date, r.open, r.high, r.low, r.close, r.volume});
        // A 4:1 split on Tuesday 9 January: from then on a quarter of the price.
        for (FakeTiingoService::Day& d : days)
            if (d.date >= QDate(2024, 1, 9)) {
                d.open /= 4;
                d.high /= 4;
                d.low /= 4;
                d.close /= 4;
                d.splitFactor = d.date == QDate(2024, 1, 9) ? 4 : 1;
            }
        DownloadRun run = sourcesRun({"tiingo"});
        addSecurity(m_dir, "S", between(rows, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        m_tiingo->setDays("S", days);
        run.items.append({"S", "S", {}, m_dir});
        Progress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(result.results[0].outcome, Outcome::Ok);
        QCOMPARE(result.results[0].reason.kind, Reason::SplitAdjusted);
        QVERIFY2(result.results[0].reason.message.startsWith("split 4:1 on 2024-01-09: "),
                 qPrintable(result.results[0].reason.message));
        const QStringList stored = storedRecords(m_dir, "S");
        QCOMPARE(stored.size(), int(rows.size()));
        // 8 January (before the split, first stored by this run) and 5 January (stored before)
        // are both on the new scale.
        for (const QString& line : stored) {
            const QStringList f = line.split(' ');
            const QDate d = QDate::fromString(f[0], "yyyyMMdd");
            const Row& row =
                *std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.date == d; });
            QVERIFY2(qAbs(f[5].toDouble() - row.close / 4) < 0.006, qPrintable(line));
        }
    }

    // Three securities in a row refused with 429 (another source delivering): the next run asks
    // at half the rate, remembered in the settings; a run without refusals goes back to it.
    void halfRateAfterARefusalWave()
    {
        SettingsStore::save("Tarnwick", "Network", "RequestsPerSecondPerHost", "4");
        SettingsStore::save("Tarnwick", "Download", "RateLimitPauseSeconds", "0");
        DownloadRun first = DownloadRun::fromSettings();
        QVERIFY(!first.reducedRate);
        QCOMPARE(first.services.http.requestsPerSecondPerHost, 4.0);

        DownloadRun run = sourcesRun({"chart", "tiingo"});
        securities(run, {"R1", "R2", "R3"});
        for (const char* s : {"R1", "R2", "R3"})
            m_chart->refuse(s, 4);
        Progress progress;
        DownloadEngine engine(progress);
        RunResult result = engine.run(run);
        QCOMPARE(outcomes(result),
                 QStringList({"R1=OK via tiingo", "R2=OK via tiingo", "R3=OK via tiingo"}));
        QVERIFY(result.refusalWave);
        QVERIFY(!rememberRequestRate(run, result).isEmpty());
        QCOMPARE(SettingsStore::get("Tarnwick", "Network", "ReducedRate"), QStringLiteral("1"));
        DownloadRun next = DownloadRun::fromSettings();
        QVERIFY(next.reducedRate);
        QCOMPARE(next.services.http.requestsPerSecondPerHost, 2.0);

        // One refusal is no wave, and the rate stays halved while any request is refused.
        next.services.settings["ChartQuoteUrl"] = m_chart->baseUrl();
        next.services.sources = {"chart"};
        next.services.http.requestsPerSecondPerHost = 0;
        next.items = {{"R1", "R1", QDate(2024, 1, 8), m_dir}};
        m_chart->refuse("R1", 1);
        result = engine.run(next);
        QCOMPARE(outcomes(result), QStringList{"R1=OK"});
        QVERIFY(!result.refusalWave);
        QVERIFY(result.refusals > 0);
        QVERIFY(rememberRequestRate(next, result).isEmpty());
        QVERIFY(DownloadRun::fromSettings().reducedRate);

        // A clean run: back to the setting.
        result = engine.run(next);
        QCOMPARE(result.refusals, 0);
        QVERIFY(!rememberRequestRate(next, result).isEmpty());
        QVERIFY(!DownloadRun::fromSettings().reducedRate);
        QCOMPARE(DownloadRun::fromSettings().services.http.requestsPerSecondPerHost, 4.0);
        QCOMPARE(SettingsStore::get("Tarnwick", "Network", "ReducedRate", "absent"),
                 QStringLiteral("absent"));
    }

    // The sources from the settings: the list, the older single source, and nonsense in it.
    void sourcesSetting_data()
    {
        QTest::addColumn<QString>("sources");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default") << ""
                                 << "" << QStringList{"chart"};
        QTest::newRow("older classic") << ""
                                       << "classic" << QStringList{"classic"};
        QTest::newRow("older chart") << ""
                                     << "chart" << QStringList{"chart"};
        QTest::newRow("older unknown") << ""
                                       << "bogus" << QStringList{"chart"};
        QTest::newRow("older, any known name") << ""
                                               << " Tiingo" << QStringList{"tiingo"};
        QTest::newRow("list") << " Chart , tiingo"
                              << "classic" << QStringList{"chart", "tiingo"};
        QTest::newRow("unknown and repeated names left out")
            << "tiingo,bogus,tiingo,classic"
            << "" << QStringList{"tiingo", "classic"};
        QTest::newRow("nothing usable") << "bogus"
                                        << "classic" << QStringList{"classic"};
    }
    void sourcesSetting()
    {
        QFETCH(QString, sources);
        QFETCH(QString, source);
        QFETCH(QStringList, expected);
        if (!sources.isEmpty())
            SettingsStore::save("Tarnwick", "Services", "Sources", sources);
        if (!source.isEmpty())
            SettingsStore::save("Tarnwick", "Services", "Source", source);
        QCOMPARE(Config::quoteSources(), expected);
        QCOMPARE(DownloadRun::fromSettings().services.sources, expected);
    }
};

QTEST_GUILESS_MAIN(TestSources)
#include "tst_sources.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Sources asked in turn for each security: which failures move on to the next, which reason is
// kept, a source without a usable token, Tiingo's and Massive's splits, the request rate after
// refusals, the request budgets.
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "quotes/HttpClient.h"
#include "support/FakeChartService.h"
#include "support/FakeMassiveService.h"
#include "support/FakeTiingoService.h"
#include "support/RunOutcomes.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"

#include <QTcpServer>
#include <QTest>

using Row = FakeQuoteService::DailyRow;

namespace {

QString closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(s.serverPort());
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
        Clock::setNowForTests(QDateTime(m_today, QTime(15, 0, 30), Qt::UTC));
    }
    void cleanup()
    {
        HttpRequest::setDelayScaleForTests(1);
        Clock::setTodayForTests({});
        Clock::setNowForTests({});
        Clock::setTimeScaleForTests(1);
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
        NoteProgress progress;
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
        QTest::newRow("a US security") << "AAPL" << true << "AAPL=OK" << 2; // bars, splits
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
        NoteProgress progress;
        DownloadEngine engine(progress);
        QCOMPARE(outcomes(engine.run(run)), QStringList{outcome});
        QCOMPARE(massive.service().requests().size(), massiveRequests);
    }

    // A source that does not serve the security's market never asked for it: when the next one
    // fails, its reason is the one kept.
    void unservedKeepsTheNextReason()
    {
        FakeMassiveService massive;
        DownloadRun run = sourcesRun({"massive", "chart"});
        run.bulkDays = 0;
        run.services.settings["MassiveUrl"] = massive.baseUrl();
        run.services.settings["MassiveKey"] = "massive-test-key";
        run.services.settings["ChartQuoteUrl"] = closedPort();
        securities(run, {"BHP.AX"});
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(result.results.size(), 1);
        QCOMPARE(result.results[0].reason.kind, Reason::Unreachable);
        QVERIFY(result.results[0].reason.also.isEmpty());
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
        NoteProgress progress;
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
        NoteProgress progress;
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
        NoteProgress progress;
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
        NoteProgress progress;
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

    // Massive's prices as traded and a 4:1 split it lists on Tuesday 9 January: the stored
    // history and the served days before the split are put on the new scale. Without the split
    // nothing is adjusted; when its splits cannot be read, that is said, the stored history
    // stays as it was and the new days are still written as served.
    void massiveSplitAdjustsStoredHistory_data()
    {
        QTest::addColumn<QByteArray>("splitsBody"); // instead of the splits; empty: the splits
        QTest::addColumn<QDate>("splitDay");        // of the 4:1 split listed; invalid: none
        QTest::addColumn<QString>("reason");        // how the result's reason starts
        QTest::addColumn<QString>("message");       // part of it
        QTest::newRow("a 4:1 split") << QByteArray() << QDate(2024, 1, 9) << "SplitAdjusted"
                                     << "split 4:1 on 2024-01-09: 26 earlier records adjusted";
        QTest::newRow("a 4:1 split the day after the stored one")
            << QByteArray() << QDate(2024, 1, 6) << "SplitAdjusted"
            << "split 4:1 on 2024-01-06: 26 earlier records adjusted";
        QTest::newRow("no split listed") << QByteArray() << QDate() << ""
                                         << "";
        QTest::newRow("splits not read")
            << QByteArray("<html>Sign in</html>") << QDate(2024, 1, 9) << "SplitNotAdjusted"
            << "the splits could not be read (127.0.0.1: the service sent a web page, not "
               "data); not checked for splits";
        QTest::newRow("splits of the wrong shape")
            << QByteArray(R"({"status":"OK","results":[{"split_from":1}]})") << QDate(2024, 1, 9)
            << "SplitNotAdjusted"
            << "the splits could not be read (127.0.0.1: split 1 has no execution date)";
    }
    void massiveSplitAdjustsStoredHistory()
    {
        QFETCH(QByteArray, splitsBody);
        QFETCH(QDate, splitDay);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        FakeMassiveService massive;
        QList<FakeMassiveService::Day> days;
        const QList<Row> rows = between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 10));
        // From the split on, as traded, a quarter of the price.
        const QDate traded = splitDay.isValid() ? splitDay : QDate(2024, 1, 9);
        for (const Row& r : rows) {
            const double f = r.date >= traded ? 4 : 1;
            days.append({r.date, r.open / f, r.high / f, r.low / f, r.close / f, r.volume});
        }
        massive.setDays("S", days);
        if (splitDay.isValid())
            massive.setSplits("S", {{splitDay, 1, 4}});
        massive.setSplitsBody(splitsBody);
        DownloadRun run = sourcesRun({"massive"});
        run.services.settings["MassiveUrl"] = massive.baseUrl();
        run.services.settings["MassiveKey"] = "massive-test-key";
        addSecurity(m_dir, "S", between(rows, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        const QStringList before = storedRecords(m_dir, "S");
        run.items.append({"S", "S", {}, m_dir});
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        const SecurityResult& r = result.results[0];
        QCOMPARE(r.outcome, Outcome::Ok);
        QCOMPARE(r.reason.code().left(reason.size()), reason);
        QVERIFY2(r.reason.message.contains(message), qPrintable(r.reason.message));
        QCOMPARE(r.reason.message.isEmpty(), message.isEmpty());
        const QStringList stored = storedRecords(m_dir, "S");
        QCOMPARE(stored.size(), int(rows.size()));
        const bool adjusted = reason == "SplitAdjusted";
        for (const QString& line : stored) {
            const QStringList f = line.split(' ');
            const QDate d = QDate::fromString(f[0], "yyyyMMdd");
            const Row& row =
                *std::find_if(rows.begin(), rows.end(), [&](const Row& x) { return x.date == d; });
            // Adjusted: every day on the new scale. Else as stored before, or as traded.
            const double scale = adjusted || d >= traded ? 4 : 1;
            QVERIFY2(qAbs(f[5].toDouble() - row.close / scale) < 0.006, qPrintable(line));
            if (!adjusted && d <= QDate(2024, 1, 5))
                QVERIFY2(before.contains(line), qPrintable(line));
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
        NoteProgress progress;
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

    // Tiingo's day budget has room for `room` more requests, asked ahead or not: that many are
    // sent, the rest come from the chart service, and BudgetSpent is said once. The count kept
    // in the settings goes on in the next run; the next day Tiingo is asked again.
    void budgetSpentGoesOn_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("room");
        QTest::newRow("one thread") << 1 << 2;
        QTest::newRow("asked ahead") << 5 << 2;
        QTest::newRow("no room") << 3 << 0;
        QTest::newRow("room for all") << 3 << 6;
    }
    void budgetSpentGoesOn()
    {
        QFETCH(int, threads);
        QFETCH(int, room);
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/RequestsPerDay", "10");
        SettingsStore::save("Tarnwick", "Budgets", "tiingo/Day",
                            QStringLiteral("2024-01-10T00:00:00Z %1").arg(10 - room));
        DownloadRun run = sourcesRun({"tiingo", "chart"});
        run.budgets = DownloadRun::fromSettings().budgets;
        run.threads = threads;
        const QStringList symbols{"A", "B", "C", "D", "E"};
        securities(run, symbols);
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QStringList expected;
        for (int i = 0; i < symbols.size(); ++i)
            expected << symbols[i] + (i < room ? "=OK" : "=OK via chart");
        QCOMPARE(outcomes(result), expected);
        QCOMPARE(m_tiingo->service().requests().size(), std::min<qsizetype>(room, 5));
        const QStringList note{"tiingo skipped for the rest of the run: BudgetSpent: tiingo 10 a "
                               "day used, refills 2024-01-11 00:00 UTC"};
        QCOMPARE(progress.notes, room < 5 ? note : QStringList{});
        QCOMPARE(result.notes, progress.notes);
        QCOMPARE(result.budgets.value("tiingo").used(RequestBudget::Day, Clock::now()),
                 std::min(10, 10 - room + 5));

        // Kept for the next run, which goes on where this one stopped.
        rememberBudgets(result);
        run.budgets = DownloadRun::fromSettings().budgets;
        run.items = {{"A", "A", QDate(2024, 1, 8), m_dir}};
        m_tiingo->service().clearRequests();
        QCOMPARE(outcomes(engine.run(run)), QStringList{room > 5 ? "A=OK" : "A=OK via chart"});
        QCOMPARE(m_tiingo->service().requests().size(), room > 5 ? 1 : 0);

        // The day turns at midnight UTC: the budget is full again.
        Clock::setNowForTests(QDateTime(m_today.addDays(1), QTime(0, 0), Qt::UTC));
        run.budgets = DownloadRun::fromSettings().budgets;
        m_tiingo->service().clearRequests();
        QCOMPARE(outcomes(engine.run(run)), QStringList{"A=OK"});
        QCOMPARE(m_tiingo->service().requests().size(), 1);
    }

    // The only source's budget spent: each security fails with the reason, said once in the
    // note, and nothing is sent.
    void onlySourceBudgetSpent()
    {
        DownloadRun run = sourcesRun({"tiingo"});
        RequestLimits limits;
        limits.symbolsPerMonth = 1;
        RequestBudget::Spent spent;
        spent.monthStart = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        spent.monthSymbols = {"OLD"};
        run.budgets.insert("tiingo", RequestBudget("tiingo", limits, spent));
        securities(run, {"A", "B"});
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result),
                 QStringList({"A=No Data/BudgetSpent: tiingo 1 symbols a month used, refills "
                              "2024-02-01 00:00 UTC",
                              "B=No Data/BudgetSpent: tiingo 1 symbols a month used, refills "
                              "2024-02-01 00:00 UTC"}));
        QCOMPARE(progress.notes.size(), 1);
        QVERIFY(m_tiingo->service().requests().isEmpty());
        QVERIFY(result.results[0].reason.serviceFailure());
        // The month's symbol already counted is asked.
        run.items = {{"OLD", "OLD", {}, m_dir}};
        addSecurity(m_dir, "OLD", between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
        m_tiingo->setDays("OLD", FakeTiingoService::daysFrom(m_days));
        QCOMPARE(outcomes(engine.run(run)), QStringList{"OLD=OK"});
    }

    // A minute's limit used up: the run waits for the minute to turn, said while it waits, and
    // goes on with the same source; the next minute counts the rest.
    void minuteBudgetWaits()
    {
        Clock::setTimeScaleForTests(0.001);
        DownloadRun run = sourcesRun({"tiingo", "chart"});
        RequestLimits limits;
        limits.perMinute = 2;
        run.budgets.insert("tiingo", RequestBudget("tiingo", limits));
        securities(run, {"A", "B", "C"});
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result), QStringList({"A=OK", "B=OK", "C=OK"}));
        QCOMPARE(m_tiingo->service().requests().size(), 3);
        QCOMPARE(progress.waits, QStringList{"tiingo 2 a minute used: waiting until 15:01 UTC."});
        QVERIFY(progress.notes.isEmpty());
        const RequestBudget::Window minute = result.budgets.value("tiingo").spent().minute;
        QCOMPARE(minute.start, QDateTime(m_today, QTime(15, 1), Qt::UTC));
        QCOMPARE(minute.used, 1);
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

// SPDX-License-Identifier: GPL-3.0-or-later
// Whole market days: a run asks each missing day once for every security of the market, fills
// the securities from those answers, and asks a security by itself when the days cannot fill it.
#include "common/Clock.h"
#include "download/DownloadEngine.h"
#include "download/MarketDays.h"
#include "quotes/HttpClient.h"
#include "quotes/MassiveGrouped.h"
#include "quotes/MassiveSource.h"
#include "support/FakeChartService.h"
#include "support/FakeMassiveService.h"
#include "support/RunOutcomes.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"

#include <QTest>

using Row = FakeQuoteService::DailyRow;

namespace {

QList<QDate> dates(std::initializer_list<int> days) // days of January 2024
{
    QList<QDate> out;
    for (int d : days)
        out << QDate(2024, 1, d);
    return out;
}

QByteArray bar(const char* ticker, const QDate& day, double close = 10, const char* extra = "")
{
    return QByteArray("{\"T\":\"") + ticker + "\",\"v\":1000,\"vw\":" + QByteArray::number(close) +
           ",\"o\":" + QByteArray::number(close) + ",\"c\":" + QByteArray::number(close) +
           ",\"h\":" + QByteArray::number(close + 1) + ",\"l\":" + QByteArray::number(close - 1) +
           ",\"t\":" + QByteArray::number(FakeMassiveService::closeStamp(day)) + ",\"n\":3" +
           extra + '}';
}

QByteArray groupedAnswer(const QList<QByteArray>& bars, int counted = -1)
{
    return "{\"queryCount\":" + QByteArray::number(bars.size()) +
           ",\"resultsCount\":" + QByteArray::number(counted < 0 ? bars.size() : counted) +
           ",\"adjusted\":false,\"results\":[" + QByteArray(bars.join(',')) +
           "],\"status\":\"OK\",\"request_id\":\"x\"}";
}

} // namespace

class TestMarketDays : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeChartService> m_chart;
    std::unique_ptr<FakeMassiveService> m_massive;
    QString m_dir;
    // Wednesday 10 January 2024; the securities hold the days up to Friday 5 January.
    const QDate m_today{2024, 1, 10};
    QList<Row> m_days;

    DownloadRun marketRun(const QStringList& sources = {"massive", "chart"})
    {
        DownloadRun run;
        run.services.sources = sources;
        run.services.settings["ChartQuoteUrl"] = m_chart->baseUrl();
        run.services.settings["MassiveUrl"] = m_massive->baseUrl();
        run.services.settings["MassiveKey"] = "massive-test-key";
        run.services.http.requestsPerSecondPerHost = 0;
        run.services.http.timeoutMs = 5000;
        return run;
    }
    // A security stored up to `last` (none: an empty one), served by both services with
    // `served` (the generated days unless given).
    void security(DownloadRun& run, const QString& symbol, const QDate& last = QDate(2024, 1, 5),
                  QList<Row> served = {})
    {
        if (served.isEmpty())
            served = m_days;
        addSecurity(m_dir, symbol,
                    last.isValid() ? between(m_days, QDate(2023, 12, 1), last) : QList<Row>{},
                    last.isValid() ? 0 : 20231201);
        FakeChartService::Security sec;
        sec.bars = FakeChartService::barsFrom(served);
        m_chart->setSecurity(symbol, sec);
        QList<FakeMassiveService::Day> days;
        for (const Row& r : served)
            days.append({r.date, r.open, r.high, r.low, r.close, r.volume});
        m_massive->setDays(MassiveSource::description().sourceSymbol(symbol), days);
        run.items.append({symbol, symbol, {}, m_dir});
    }
    int chartRequests() const { return int(m_chart->service().requests().size()); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_chart = std::make_unique<FakeChartService>();
        m_massive = std::make_unique<FakeMassiveService>();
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
        m_massive.reset();
        m_home.reset();
    }

    // The overlap day and the market days after it, up to the limit and not one past it.
    void daysWanted_data()
    {
        QTest::addColumn<QDate>("overlap");
        QTest::addColumn<bool>("weekends");
        QTest::addColumn<int>("bulkDays");
        QTest::addColumn<QList<QDate>>("wanted");
        const QDate friday(2024, 1, 5);
        QTest::newRow("three missing, five allowed")
            << friday << false << 5 << dates({5, 8, 9, 10});
        QTest::newRow("three missing, three allowed")
            << friday << false << 3 << dates({5, 8, 9, 10});
        QTest::newRow("three missing, two allowed") << friday << false << 2 << QList<QDate>{};
        QTest::newRow("weekend days count") << friday << true << 5 << dates({5, 6, 7, 8, 9, 10});
        QTest::newRow("weekend days, one past") << friday << true << 4 << QList<QDate>{};
        QTest::newRow("nothing missing") << m_today << false << 5 << QList<QDate>{};
        QTest::newRow("only a weekend missing")
            << QDate(2024, 1, 5) << false << 5 << QList<QDate>{};
        QTest::newRow("turned off") << friday << false << 0 << QList<QDate>{};
        QTest::newRow("nothing stored") << QDate() << false << 5 << QList<QDate>{};
    }
    void daysWanted()
    {
        QFETCH(QDate, overlap);
        QFETCH(bool, weekends);
        QFETCH(int, bulkDays);
        QFETCH(QList<QDate>, wanted);
        const QDate today = QString(QTest::currentDataTag()) == "only a weekend missing"
                                ? QDate(2024, 1, 7)
                                : m_today;
        QCOMPARE(MarketDays::daysWanted(overlap, today, weekends, bulkDays), wanted);
    }

    // Grouped answers: the shape of the documented example, and answers refused whole.
    void groupedAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("symbols");
        const QDate day(2024, 1, 9);
        const QByteArray a = bar("AAPL", day), b = bar("BRK.B", day);
        QTest::newRow("documented shape") << groupedAnswer({a, b}) << int(FetchFailure::None) << ""
                                          << QStringList{"AAPL", "BRK-B"};
        QTest::newRow("no bars: the market was shut")
            << QByteArray("{\"queryCount\":0,\"resultsCount\":0,\"adjusted\":false,"
                          "\"status\":\"OK\",\"request_id\":\"x\"}")
            << int(FetchFailure::NoRows) << "no bars" << QStringList{};
        QTest::newRow("cut short")
            << groupedAnswer({a, b}).chopped(30) << int(FetchFailure::BadAnswer) << "not an answer"
            << QStringList{};
        QTest::newRow("results not a list")
            << QByteArray("{\"resultsCount\":1,\"results\":{\"T\":\"A\"},\"status\":\"OK\"}")
            << int(FetchFailure::BadAnswer) << "not a list" << QStringList{};
        QTest::newRow("a bar not an object")
            << groupedAnswer({a, "[1,2]"}) << int(FetchFailure::BadAnswer) << "bar 2"
            << QStringList{};
        QTest::newRow("no ticker") << groupedAnswer({a, bar("", day)})
                                   << int(FetchFailure::BadAnswer) << "no ticker" << QStringList{};
        QTest::newRow("a price not a number")
            << groupedAnswer({a, QByteArray(b).replace("\"o\":10", "\"o\":\"NaN\"")})
            << int(FetchFailure::BadAnswer) << "no number o" << QStringList{};
        QTest::newRow("a negative price")
            << groupedAnswer({a, bar("MSFT", day, -5)}) << int(FetchFailure::BadAnswer) << "is -"
            << QStringList{};
        QTest::newRow("another day's bar")
            << groupedAnswer({a, bar("MSFT", day.addDays(-1))}) << int(FetchFailure::BadAnswer)
            << "2024-01-08" << QStringList{};
        QTest::newRow("a ticker twice")
            << groupedAnswer({a, b, bar("AAPL", day, 11)}) << int(FetchFailure::BadAnswer)
            << "AAPL comes twice" << QStringList{};
        QTest::newRow("fewer bars than counted")
            << groupedAnswer({a, b}, 3) << int(FetchFailure::BadAnswer)
            << "counts 3 bars and holds 2" << QStringList{};
        QTest::newRow("status not OK")
            << QByteArray("{\"status\":\"NOT_AUTHORIZED\",\"message\":\"Your plan doesn't "
                          "include this data timeframe.\"}")
            << int(FetchFailure::BadAnswer) << "data timeframe" << QStringList{};
        QTest::newRow("a web page") << QByteArray("<html><body>Sorry</body></html>")
                                    << int(FetchFailure::Blocked) << "" << QStringList{};
        // One bar that cannot be a day is left out alone; the rest stand.
        QTest::newRow("close above high, alone")
            << groupedAnswer({a, QByteArray(b).replace("\"c\":10", "\"c\":12")})
            << int(FetchFailure::None) << "" << QStringList{"AAPL"};
        QTest::newRow("a zero price, alone")
            << groupedAnswer({a, "{\"T\":\"ZERO\",\"v\":0,\"o\":0,\"c\":0,\"h\":0,\"l\":0,\"t\":" +
                                     QByteArray::number(FakeMassiveService::closeStamp(day)) + '}'})
            << int(FetchFailure::None) << "" << QStringList{"AAPL"};
        QTest::newRow("a bar stamped at midnight")
            << groupedAnswer(
                   {QByteArray(a).replace(QByteArray::number(FakeMassiveService::closeStamp(day)),
                                          QByteArray::number(FakeMassiveService::stamp(day)))})
            << int(FetchFailure::None) << "" << QStringList{"AAPL"};
    }
    void groupedAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QStringList, symbols);
        MarketDay day;
        const bool sound = MassiveGrouped::read(body, QDate(2024, 1, 9), day);
        QCOMPARE(int(day.failure.kind), kind);
        QCOMPARE(sound, kind == int(FetchFailure::None));
        QVERIFY2(day.failure.message.contains(reason), qPrintable(day.failure.message));
        QStringList got = day.bars.keys();
        got.sort();
        QCOMPARE(got, symbols);
        for (const QuoteRecord& r : day.bars)
            QCOMPARE(r.date, QDate(2024, 1, 9));
        if (symbols.contains("AAPL")) {
            const QuoteRecord r = day.bars.value("AAPL");
            QCOMPARE(r.close, 10.0);
            QCOMPARE(r.high, 11.0);
            QCOMPARE(r.low, 9.0);
            QCOMPARE(r.volume, qint64(1000));
        }
    }

    // Every missing day once for the whole folder, wherever the source stands in the order; the
    // securities hold what asking each by itself stores.
    void fillsFromMarketDays_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<int>("threads");
        QTest::newRow("massive first") << QStringList{"massive", "chart"} << 1;
        QTest::newRow("massive second") << QStringList{"chart", "massive"} << 1;
        // Nothing is asked ahead for a security the market days fill.
        QTest::newRow("massive second, asking ahead") << QStringList{"chart", "massive"} << 4;
    }
    void fillsFromMarketDays()
    {
        QFETCH(QStringList, sources);
        QFETCH(int, threads);
        const QStringList symbols{"AAPL", "BRK-B", "MSFT"};
        // The same securities asked one by one, for what they should hold.
        DownloadRun alone = marketRun({"chart"});
        const QString aloneDir = m_home->file("alone");
        for (const QString& s : symbols) {
            addSecurity(aloneDir, s, between(m_days, QDate(2023, 12, 1), QDate(2024, 1, 5)));
            alone.items.append({s, s, {}, aloneDir});
        }
        DownloadRun run = marketRun(sources);
        run.threads = threads;
        for (const QString& s : symbols)
            security(run, s);
        // Last, one of another market: while it is asked, whatever was asked ahead goes out.
        security(run, "BHP.AX");
        {
            NoteProgress progress;
            DownloadEngine engine(progress);
            engine.run(alone);
        }
        const int chartAlone = chartRequests();
        QCOMPARE(chartAlone, 3);

        // Every request the run starts, asked ahead or not.
        QStringList started;
        HttpRequest::setStartObserverForTests(
            [&](const HttpRequest::Start& start) { started << start.url.toString(); });
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        HttpRequest::setStartObserverForTests({});
        QCOMPARE(started.filter(m_chart->baseUrl()).size(), 1);
        QCOMPARE(
            outcomes(result),
            (QStringList{"AAPL=OK via massive (market day)", "BRK-B=OK via massive (market day)",
                         "MSFT=OK via massive (market day)",
                         sources[0] == "chart" ? "BHP.AX=OK" : "BHP.AX=OK via chart"}));
        QCOMPARE(m_massive->groupedDays(), dates({5, 8, 9, 10}));
        QCOMPARE(m_massive->tickerRequests(), 0);
        QCOMPARE(chartRequests(), chartAlone + 1);
        for (const SecurityResult& r : result.results)
            QCOMPARE(r.records, 3);
        for (const QString& s : symbols)
            QCOMPARE(storedRecords(m_dir, s), storedRecords(aloneDir, s));
        QVERIFY(progress.notes.isEmpty());
    }

    // A security the days cannot fill is asked for by itself through the sources in order;
    // the others still come from the market days.
    void fallsBack_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("missing from a day's answer") << "GONE"
                                                     << "GONE=OK";
        QTest::newRow("a longer gap") << "OLD"
                                      << "OLD=OK";
        QTest::newRow("new, nothing stored") << "NEW"
                                             << "NEW=OK";
        QTest::newRow("stored day differs from the served") << "DIFF"
                                                            << "DIFF=OK/PricesDiffer";
        QTest::newRow("another market") << "BHP.AX"
                                        << "BHP.AX=OK";
    }
    void fallsBack()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, outcome);
        // The chart service first: the security asked by itself goes there.
        DownloadRun run = marketRun({"chart", "massive"});
        security(run, "AAPL");
        if (symbol == "GONE") {
            security(run, symbol);
            QList<FakeMassiveService::Day> days;
            for (const Row& r : m_days)
                if (r.date != QDate(2024, 1, 9))
                    days.append({r.date, r.open, r.high, r.low, r.close, r.volume});
            m_massive->setDays(symbol, days);
        } else if (symbol == "OLD") {
            security(run, symbol, QDate(2023, 12, 29)); // six market days missing
        } else if (symbol == "NEW") {
            security(run, symbol, QDate());
        } else if (symbol == "DIFF") {
            QList<Row> served = m_days;
            for (Row& r : served)
                if (r.date <= QDate(2024, 1, 5))
                    r.close = r.open = r.high = r.low = r.close / 2;
            security(run, symbol, QDate(2024, 1, 5), served);
        } else {
            security(run, symbol);
        }
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        const QStringList got = outcomes(result);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0], QString("AAPL=OK via massive (market day)"));
        QVERIFY2(got[1].startsWith(outcome), qPrintable(got[1]));
        QCOMPARE(chartRequests(), 1);
        QCOMPARE(m_massive->tickerRequests(), 0);
        QCOMPARE(m_massive->groupedDays(), dates({5, 8, 9, 10}));
    }

    // A day without bars (the market shut) is said once for the run and passed by.
    void shutDaySaidOnce()
    {
        DownloadRun run = marketRun();
        for (const QString s : {"AAPL", "MSFT", "IBM"})
            security(run, s);
        m_massive->setGroupedBody(QDate(2024, 1, 8),
                                  "{\"queryCount\":0,\"resultsCount\":0,\"adjusted\":false,"
                                  "\"status\":\"OK\",\"request_id\":\"x\"}");
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        QCOMPARE(outcomes(result), (QStringList{"AAPL=OK via massive (market day)",
                                                "MSFT=OK via massive (market day)",
                                                "IBM=OK via massive (market day)"}));
        for (const SecurityResult& r : result.results)
            QCOMPARE(r.records, 2);
        QCOMPARE(progress.notes.size(), 1);
        QVERIFY2(progress.notes[0].contains("2024-01-08"), qPrintable(progress.notes[0]));
        QCOMPARE(chartRequests(), 0);
        QVERIFY(!storedRecords(m_dir, "AAPL").join('\n').contains("20240108"));
    }

    // An answer refused whole, a refusal or a refused key: nothing of it is stored, every
    // security is asked for by itself, and the reason is said once.
    void badDayFallsBack_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QList<QDate>>("asked");
        const QDate day(2024, 1, 9);
        QTest::newRow("a ticker twice")
            << groupedAnswer({bar("AAPL", day, 999), bar("MSFT", day, 999), bar("AAPL", day, 999)})
            << 0 << "AAPL comes twice" << dates({5, 8, 9});
        QTest::newRow("cut short") << groupedAnswer({bar("AAPL", day, 999)}).chopped(9) << 0
                                   << "not an answer" << dates({5, 8, 9});
        QTest::newRow("429") << QByteArray() << 429 << "HTTP 429" << dates({5});
        QTest::newRow("refused key")
            << QByteArray() << 401 << "skipped for the rest of the run" << dates({5});
        // Two a day: the two days asked, then Massive's budget is spent for the run.
        QTest::newRow("budget spent")
            << QByteArray() << 2 << "BudgetSpent: massive 2 a day used" << dates({5, 8});
    }
    void badDayFallsBack()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, note);
        QFETCH(QList<QDate>, asked);
        DownloadRun run = marketRun();
        for (const QString s : {"AAPL", "MSFT"})
            security(run, s);
        if (!body.isEmpty())
            m_massive->setGroupedBody(QDate(2024, 1, 9), body);
        if (status == 429)
            m_massive->refuseGrouped(50, 429); // through every retry
        if (status == 401)
            run.services.settings["MassiveKey"] = "a wrong key";
        if (status == 2)
            run.budgets.insert("massive", RequestBudget("massive", RequestLimits{0, 0, 2, 0}));
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunResult result = engine.run(run);
        // Massive comes first: its own history of each security is asked, unless its key failed.
        const QString via = status == 401 || status == 2 ? "OK via chart" : "OK";
        QCOMPARE(outcomes(result), (QStringList{"AAPL=" + via, "MSFT=" + via}));
        QList<QDate> days = m_massive->groupedDays();
        days.erase(std::unique(days.begin(), days.end()), days.end()); // retries of a 429
        QCOMPARE(days, asked);
        QCOMPARE(progress.notes.size(), 1);
        QVERIFY2(progress.notes[0].contains(note), qPrintable(progress.notes[0]));
        QVERIFY(!storedRecords(m_dir, "AAPL").join('\n').contains("999"));
        QCOMPARE(storedRecords(m_dir, "AAPL").size(),
                 between(m_days, QDate(2023, 12, 1), m_today).size());
    }

    // The dry run's line for each source, with a budget or without, one request or more.
    void budgetLinesForEverySource()
    {
        DownloadRun run = marketRun({"massive", "chart"});
        QHash<QString, PlannedRequests> planned;
        planned["massive"] = {2, {}};
        planned["chart"] = {1, {"BHP.AX"}};
        QCOMPARE(budgetLines(run, planned, QDateTime(m_today, QTime(21, 0), Qt::UTC)),
                 (QStringList{"massive: 2 requests, fits (5 a minute: 0 used)",
                              "chart: 1 request, fits (no budget)"}));
    }

    // The dry run lists each market day's request once and the securities it fills.
    void dryRun()
    {
        DownloadRun run = marketRun({"massive", "chart"});
        security(run, "AAPL");
        security(run, "BHP.AX");
        security(run, "MSFT");
        NoteProgress progress;
        DownloadEngine engine(progress);
        const RunPlan plan = engine.plan(run);
        QCOMPARE(plan.marketDaySource, QString("massive"));
        QCOMPARE(plan.marketDayRequests.size(), 4);
        QVERIFY(plan.marketDayRequests[0].toString().endsWith(
            "/v2/aggs/grouped/locale/us/market/stocks/2024-01-05?adjusted=true"));
        QCOMPARE(plan.items.size(), 3);
        QVERIFY(plan.items[0].fromMarketDays && plan.items[0].requests.isEmpty());
        QVERIFY(!plan.items[1].fromMarketDays && plan.items[1].requests.size() == 1);
        // Massive first, but not asked for another market's security: the plan says where it goes.
        QCOMPARE(plan.items[1].source, QString("chart"));
        QVERIFY(plan.items[1].requests[0].toString().startsWith(m_chart->baseUrl()));
        QVERIFY(plan.items[2].fromMarketDays);
        QCOMPARE(chartRequests() + int(m_massive->service().requests().size()), 0);
    }
};

QTEST_MAIN(TestMarketDays)
#include "tst_marketdays.moc"

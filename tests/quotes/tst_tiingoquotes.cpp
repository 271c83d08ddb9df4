// SPDX-License-Identifier: GPL-3.0-or-later
// Tiingo's end-of-day prices and the chart service's second host: requests, answers, refusals.
#include "common/Clock.h"
#include "quotes/ChartQuotes.h"
#include "quotes/HttpClient.h"
#include "quotes/QuoteSources.h"
#include "quotes/TiingoQuotes.h"
#include "support/FakeChartService.h"
#include "support/FakeTiingoService.h"
#include "support/QuoteRows.h"
#include "support/SourceCall.h"
#include "support/TestHome.h"

#include <QTcpServer>
#include <QTest>

using Day = FakeTiingoService::Day;

namespace {

// Three days around a 4:1 split on Monday 10 June 2024.
QList<Day> splitDays()
{
    return {{QDate(2024, 6, 6), 120, 122, 119, 121.5, 1000},
            {QDate(2024, 6, 7), 121.5, 124, 121, 123.25, 1100},
            {QDate(2024, 6, 10), 30.5, 31.25, 30, 31, 4800, 4.0, 0},
            {QDate(2024, 6, 11), 31, 32, 30.75, 31.5, 5000, 1.0, 0.13}};
}

QuoteServices tiingo(const FakeTiingoService& service, const QString& token)
{
    QuoteServices s;
    s.sources = {"tiingo"};
    s.settings[QStringLiteral("TiingoUrl")] = service.baseUrl();
    s.settings[QStringLiteral("TiingoToken")] = token;
    s.http.requestsPerSecondPerHost = 0;
    s.http.timeoutMs = 5000;
    return s;
}

} // namespace

class TestTiingoQuotes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;

private Q_SLOTS:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        HttpRequest::setDelayScaleForTests(1);
        m_home.reset();
    }

    // The ticker percent-encoded in the path, the days as ISO dates, the token only in a header.
    void request()
    {
        const QUrl url = TiingoQuotes::requestUrl("https://api.tiingo.com/", "BRK-B/X&Y",
                                                  QDate(2024, 6, 3), QDate(2024, 6, 14));
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("https://api.tiingo.com/tiingo/daily/BRK-B%2FX%26Y/"
                                "prices?startDate=2024-06-03&endDate=2024-06-14"));
        QCOMPARE(TiingoQuotes::requestHeaders(" secret "),
                 (HttpHeaders{{"Authorization", "Token secret"}}));
    }

    // Both forms read alike (CSV by its header's names, whatever the order of the columns);
    // prices as traded, the split and dividend as events, days before the split in the same
    // answer on the scale of the days after it.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("json") << FakeTiingoService::json(splitDays());
        QTest::newRow("csv") << FakeTiingoService::csv(splitDays());
        QTest::newRow("csv, other column order, CR LF")
            << QByteArray("volume,open,high,low,close,date,splitFactor,divCash\r\n"
                          "1000,120,122,119,121.5,2024-06-06,1,0\r\n"
                          "1100,121.5,124,121,123.25,2024-06-07,1,0\r\n"
                          "4800,30.5,31.25,30,31,2024-06-10,4,0\r\n"
                          "5000,31,32,30.75,31.5,2024-06-11,1,0.13\r\n");
        // The same day twice, alike: kept once, and its split counted once.
        QList<Day> twice = splitDays();
        twice.insert(3, twice[2]);
        QTest::newRow("json, the split day twice alike") << FakeTiingoService::json(twice);
        QTest::newRow("csv, the split day twice alike") << FakeTiingoService::csv(twice);
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QuoteRecordList records;
        ChartQuotes::Events events;
        FetchFailure why;
        QVERIFY(TiingoQuotes::parseAnswer(body, QDate(2024, 6, 7), QDate(2024, 6, 30), records,
                                          events, &why));
        QCOMPARE(quoteRows(records), QStringList({"2024-06-11 31 32 30.75 31.5 5000",
                                                  "2024-06-10 30.5 31.25 30 31 4800",
                                                  "2024-06-07 30.38 31 30.25 30.81 4400"}));
        QCOMPARE(events.splits.size(), 1);
        QCOMPARE(events.splits[0].date, QDate(2024, 6, 10));
        QCOMPARE(events.splits[0].ratio(), QStringLiteral("4:1"));
        QCOMPARE(events.dividends.size(), 1);
        QCOMPARE(events.dividends[0].amount, 0.13);
        QCOMPARE(events.decimals, 2);
    }

    void reverseSplit()
    {
        QuoteRecordList records;
        ChartQuotes::Events events;
        QVERIFY(TiingoQuotes::parseAnswer(
            FakeTiingoService::json({{QDate(2024, 1, 2), 1, 1, 1, 1, 1000},
                                     {QDate(2024, 1, 3), 10, 10, 10, 10, 100, 0.1}}),
            {}, {}, records, events));
        QCOMPARE(events.splits.size(), 1);
        QCOMPARE(events.splits[0].ratio(), QStringLiteral("1:10"));
        QCOMPARE(quoteRows(records),
                 QStringList({"2024-01-03 10 10 10 10 100", "2024-01-02 10 10 10 10 100"}));
    }

    void errorsAndJunk_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::newRow("web page") << FakeChartService::blockedPage() << int(FetchFailure::Blocked);
        QTest::newRow("text") << QByteArray("Too Many Requests") << int(FetchFailure::Blocked);
        QTest::newRow("empty") << QByteArray() << int(FetchFailure::Blocked);
        QTest::newRow("detail object") << QByteArray("{\"detail\":\"Error: Ticker 'X' not found\"}")
                                       << int(FetchFailure::BadAnswer);
        QTest::newRow("cut short") << QByteArray("[{\"date\":\"2024-06-10T00:00:00.000Z\",\"cl")
                                   << int(FetchFailure::BadAnswer);
        QTest::newRow("no days") << QByteArray("[]") << int(FetchFailure::NoRows);
        QTest::newRow("days outside the range")
            << FakeTiingoService::json({{QDate(2023, 1, 3), 1, 1, 1, 1, 1}})
            << int(FetchFailure::NoRows);
        QTest::newRow("no date") << QByteArray("[{\"open\":1,\"high\":1,\"low\":1,\"close\":1}]")
                                 << int(FetchFailure::BadAnswer);
        QTest::newRow("volume beyond 64 bits")
            << FakeTiingoService::json({{QDate(2024, 6, 10), 1, 1, 1, 1, 1}})
                   .replace("\"volume\":1,", "\"volume\":1e20,")
            << int(FetchFailure::BadAnswer);
        QTest::newRow("price out of range")
            << FakeTiingoService::json({{QDate(2024, 6, 10), 1e300, 1, 1, 1, 1}})
            << int(FetchFailure::BadAnswer);
        QTest::newRow("csv without close")
            << QByteArray("date,open,high,low\n2024-06-10,1,1,1\n") << int(FetchFailure::BadAnswer);
        // A day twice that differs: neither can be trusted.
        QTest::newRow("a day twice, another close")
            << FakeTiingoService::json(
                   {{QDate(2024, 6, 10), 1, 2, 1, 1.5, 1}, {QDate(2024, 6, 10), 1, 2, 1, 1.51, 1}})
            << int(FetchFailure::BadAnswer);
        QTest::newRow("a day twice, another split")
            << FakeTiingoService::json({{QDate(2024, 6, 10), 1, 2, 1, 1.5, 1, 1},
                                        {QDate(2024, 6, 10), 1, 2, 1, 1.5, 1, 2}})
            << int(FetchFailure::BadAnswer);
        QTest::newRow("csv, a day twice, another volume")
            << QByteArray("date,open,high,low,close,volume\n2024-06-10,1,2,1,1.5,7\n"
                          "2024-06-10,1,2,1,1.5,8\n")
            << int(FetchFailure::BadAnswer);
        // A bar the windows would refuse.
        QTest::newRow("close below low")
            << FakeTiingoService::json({{QDate(2024, 6, 10), 9, 10, 9, 1, 1}})
            << int(FetchFailure::BadAnswer);
        QTest::newRow("open above high")
            << FakeTiingoService::json({{QDate(2024, 6, 10), 10.01, 10, 9, 9.5, 1}})
            << int(FetchFailure::BadAnswer);
        QTest::newRow("csv row that does not read")
            << QByteArray("date,open,high,low,close\n2024-06-10,1,x,1,1\n")
            << int(FetchFailure::BadAnswer);
    }
    void errorsAndJunk()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QuoteRecordList records{QuoteRecord{QDate(1999, 1, 1), 1, 1, 1, 1, 1}};
        ChartQuotes::Events events;
        FetchFailure why;
        QVERIFY(!TiingoQuotes::parseAnswer(body, QDate(2024, 1, 1), QDate(2024, 12, 31), records,
                                           events, &why));
        QVERIFY(records.isEmpty());
        QCOMPARE(int(why.kind), kind);
        QVERIFY(!why.message.isEmpty());
    }

    // Through the HTTP client against the fake: the token goes as a header, never in the address;
    // its refusal, an unknown ticker and a rate limit each get their own outcome.
    void service_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("requests");
        QTest::newRow("json") << "good"
                              << "AAPL" << false << 0 << int(FetchFailure::None) << 1;
        QTest::newRow("csv") << "good"
                             << "AAPL" << true << 0 << int(FetchFailure::None) << 1;
        QTest::newRow("refused token")
            << "stale"
            << "AAPL" << false << 0 << int(FetchFailure::KeyRefused) << 1;
        QTest::newRow("no token") << ""
                                  << "AAPL" << false << 0 << int(FetchFailure::KeyRefused) << 0;
        QTest::newRow("unknown ticker")
            << "good"
            << "BHP.AX" << false << 0 << int(FetchFailure::NotFound) << 1;
        QTest::newRow("429 once, then served")
            << "good"
            << "AAPL" << false << 1 << int(FetchFailure::None) << 2;
        QTest::newRow("429 throughout")
            << "good"
            << "AAPL" << false << 4 << int(FetchFailure::RateLimited) << 4;
    }
    void service()
    {
        QFETCH(QString, token);
        QFETCH(QString, symbol);
        QFETCH(bool, csv);
        QFETCH(int, refusals);
        QFETCH(int, kind);
        QFETCH(int, requests);
        HttpRequest::setDelayScaleForTests(0.001);
        FakeTiingoService service("good");
        service.setDays("AAPL", splitDays());
        service.setCsv(csv);
        service.refuse("AAPL", refusals);
        SourceCall daily(tiingo(service, token));
        const QuoteRecordList records =
            daily.downloadDailyQuotes(symbol, QDate(2024, 6, 10), QDate(2024, 6, 11));
        QCOMPARE(int(daily.failure.kind), kind);
        QCOMPARE(service.service().requests().size(), requests);
        QCOMPARE(records.size(), kind == int(FetchFailure::None) ? 2 : 0);
        for (const QByteArray& head : service.service().heads()) {
            QCOMPARE(FakeQuoteService::header(head, "Authorization"), "Token " + token.toUtf8());
            QVERIFY(!head.left(head.indexOf('\n')).contains(token.toUtf8()));
        }
        if (kind == int(FetchFailure::KeyRefused))
            QVERIFY2(!daily.failure.message.contains(token) || token.isEmpty(),
                     qPrintable(daily.failure.message));
        if (kind == int(FetchFailure::None))
            QCOMPARE(daily.events.splits.size(), 1);
    }

    // A request with the token follows a redirect only on its own host and port: elsewhere the
    // token would go with it.
    void tokenFollowsNoRedirectElsewhere()
    {
        FakeQuoteService first, other;
        first.setHandler([&](const QString& path, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.status = 302;
            r.location =
                (path == u"/here" ? first.baseUrl() + "/there" : other.baseUrl() + "/x").toLatin1();
            if (path == u"/there") {
                r.status = 200;
                r.body = "[]";
            }
            return r;
        });
        other.setHandler([](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.body = "[]";
            return r;
        });
        const HttpHeaders token = TiingoQuotes::requestHeaders("secret");
        HttpOptions unpaced;
        unpaced.requestsPerSecondPerHost = 0;
        QCOMPARE(httpGet(QUrl(first.baseUrl() + "/here"), unpaced, token), QStringLiteral("[]"));
        try {
            httpGet(QUrl(first.baseUrl() + "/away"), unpaced, token);
            QFAIL("followed");
        } catch (const HttpError& e) {
            QCOMPARE(e.kind(), HttpError::Redirect);
        }
        QVERIFY(other.requests().isEmpty());
        QCOMPARE(httpGet(QUrl(first.baseUrl() + "/away"), unpaced),
                 QStringLiteral("[]")); // no token
        QCOMPARE(other.requests().size(), 1);
    }

    // query2 and query1 are asked in turn; so are the hosts a setting lists.
    void chartBases_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("bases");
        QTest::newRow("query2") << "https://query2.finance.yahoo.com"
                                << QStringList{"https://query2.finance.yahoo.com",
                                               "https://query1.finance.yahoo.com"};
        QTest::newRow("query1 with a port") << "https://query1.finance.yahoo.com:8443"
                                            << QStringList{"https://query1.finance.yahoo.com:8443",
                                                           "https://query2.finance.yahoo.com:8443"};
        QTest::newRow("a list") << "http://127.0.0.1:1, http://127.0.0.1:2,"
                                << QStringList{"http://127.0.0.1:1", "http://127.0.0.1:2"};
        QTest::newRow("another host")
            << "http://127.0.0.1:8080" << QStringList{"http://127.0.0.1:8080"};
    }
    void chartBases()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, bases);
        QCOMPARE(ChartQuotes::bases(setting), bases);
    }

    // A host that turns the request away is followed by the next; the one that answered is
    // asked first from then on. One that answers about the symbol is believed.
    void chartHostsInTurn()
    {
        FakeChartService blocked, good;
        blocked.setBlocked(true);
        FakeChartService::Security s;
        s.bars = {{QDate(2024, 6, 10), 1, 2, 1, 1.5, 10}};
        good.setSecurity("A", s);
        QuoteServices services;
        services.settings[QStringLiteral("ChartQuoteUrl")] =
            blocked.baseUrl() + ',' + good.baseUrl();
        services.http.requestsPerSecondPerHost = 0;
        SourceCall daily(services);
        QCOMPARE(daily.downloadDailyQuotes("A", QDate(2024, 6, 10), QDate(2024, 6, 10)).size(), 1);
        QCOMPARE(daily.downloadStatus, qint16(0));
        QCOMPARE(blocked.service().requests().size(), 1);
        QVERIFY(daily.historyRequestUrl("A", QDate(2024, 6, 10), QDate(2024, 6, 10))
                    .toString()
                    .startsWith(good.baseUrl()));
        QCOMPARE(daily.downloadDailyQuotes("A", QDate(2024, 6, 10), QDate(2024, 6, 10)).size(), 1);
        QCOMPARE(blocked.service().requests().size(), 1);
        QCOMPARE(good.service().requests().size(), 2);

        // Both turn it away: the first host's reason.
        good.setBlocked(true);
        daily.downloadDailyQuotes("A", QDate(2024, 6, 10), QDate(2024, 6, 10));
        QCOMPARE(daily.failure.kind, FetchFailure::Blocked);
        QCOMPARE(blocked.service().requests().size(), 2);

        // An unknown symbol at the first host: the other is not asked.
        good.setBlocked(false);
        blocked.setBlocked(false);
        daily.downloadDailyQuotes("NOPE", QDate(2024, 6, 10), QDate(2024, 6, 10));
        QCOMPARE(daily.failure.kind, FetchFailure::NotFound);
        QCOMPARE(good.service().requests().size() + blocked.service().requests().size(), 6);
    }

    // The chart service's current quote comes from the answer to the same symbol's history, with
    // no request of its own (none when that answer was unusable); asked alone, or after another
    // symbol's history, it makes its own request.
    void chartQuoteAfterHistory_data()
    {
        QTest::addColumn<QString>("historyOf"); // "": no history asked first
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("quote");
        QTest::newRow("alone") << QString() << 1 << true;
        QTest::newRow("after its history") << "A" << 1 << true;
        QTest::newRow("after another symbol's") << "B" << 2 << true;
        QTest::newRow("after its history, not found") << "NOPE" << 1 << false;
    }
    void chartQuoteAfterHistory()
    {
        QFETCH(QString, historyOf);
        QFETCH(int, requests);
        QFETCH(bool, quote);
        FakeChartService chart;
        FakeChartService::Security s;
        s.bars = {{QDate(2024, 6, 10), 1, 2, 1, 1.5, 10}};
        chart.setSecurity("A", s);
        chart.setSecurity("B", s);
        QuoteServices services;
        services.settings[QStringLiteral("ChartQuoteUrl")] = chart.baseUrl();
        services.http.requestsPerSecondPerHost = 0;
        const std::unique_ptr<QuoteSource> source =
            QuoteSources::create(QStringLiteral("chart"), services);
        if (!historyOf.isEmpty())
            source->history(historyOf, QDate(2024, 6, 10), QDate(2024, 6, 10));
        const QString symbol = historyOf == u"NOPE" ? historyOf : QStringLiteral("A");
        const CurrentQuoteAnswer answer = source->currentQuote(symbol, QDate(2024, 6, 11));
        QCOMPARE(chart.service().requests().size(), requests);
        QCOMPARE(answer.quote.has_value(), quote);
        QVERIFY(!answer.failure.failed());
        if (quote)
            QCOMPARE(answer.quote->symbol(), symbol);
    }

    // A quote asked alone keeps its request's failure and the request's own account of it.
    void chartQuoteUnreachable()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        QuoteServices services;
        services.settings[QStringLiteral("ChartQuoteUrl")] = base;
        const CurrentQuoteAnswer answer =
            QuoteSources::create(QStringLiteral("chart"), services)
                ->currentQuote(QStringLiteral("A"), QDate(2024, 6, 11));
        QCOMPARE(answer.failure.kind, FetchFailure::Unreachable);
        QVERIFY(!answer.quote);
        QVERIFY2(answer.description.contains(base + QStringLiteral("/v8/finance/chart/A?")),
                 qPrintable(answer.description));
    }
};

QTEST_GUILESS_MAIN(TestTiingoQuotes)
#include "tst_tiingoquotes.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Massive's daily bars: requests, answers, refusals, pages.
#include "quotes/HttpClient.h"
#include "quotes/MassiveSource.h"
#include "quotes/QuoteSources.h"
#include "support/FakeMassiveService.h"
#include "support/SourceCall.h"
#include "support/TestHome.h"

#include <QTest>

using Day = FakeMassiveService::Day;

namespace {

QuoteServices massive(const QString& baseUrl, const QString& key)
{
    QuoteServices s;
    s.sources = {"massive"};
    s.settings[QStringLiteral("MassiveUrl")] = baseUrl;
    s.settings[QStringLiteral("MassiveKey")] = key;
    s.http.requestsPerSecondPerHost = 0;
    s.http.timeoutMs = 5000;
    return s;
}

// A week of June 2024, Monday to Friday.
QList<Day> week()
{
    QList<Day> days;
    for (int i = 0; i < 5; ++i)
        days.append({QDate(2024, 6, 3 + i), 100.0 + i, 102.0 + i, 99.0 + i, 101.5 + i, 1000 + i});
    return days;
}

// The answer with `bars` as the body's results.
QByteArray answer(const QByteArray& bars)
{
    return R"({"ticker":"AAPL","queryCount":2,"resultsCount":2,"adjusted":false,"status":"OK",)"
           R"("request_id":"r","results":[)" +
           bars + "]}";
}

QByteArray bar(const QDate& date, double open = 10, double close = 11, bool evening = false)
{
    return "{\"v\":500,\"vw\":10.5,\"o\":" + QByteArray::number(open) +
           ",\"c\":" + QByteArray::number(close) + ",\"h\":12,\"l\":9,\"t\":" +
           QByteArray::number(FakeMassiveService::stamp(date, evening)) + ",\"n\":3}";
}

} // namespace

class TestMassiveQuotes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;

    // The history read from `body` as the one answer, asked for `first`..`last`.
    static QuoteHistory read(const QByteArray& body, const QDate& first, const QDate& last)
    {
        MassiveSource source(massive("https://api.massive.com", "k"));
        source.setFetch([&](const QUrl&, const HttpHeaders&) { return QString::fromUtf8(body); });
        return source.history("AAPL", first, last);
    }

private Q_SLOTS:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        HttpRequest::setDelayScaleForTests(1);
        m_home.reset();
    }

    // The path and query exactly; BRK-B asked as BRK.B; the key only in the header.
    void request()
    {
        MassiveSource source(massive("https://api.massive.com/", "secret"));
        const QUrl url = source.historyRequest("BRK-B", QDate(2024, 6, 3), QDate(2024, 6, 14));
        QCOMPARE(url.toString(QUrl::FullyEncoded),
                 QStringLiteral("https://api.massive.com/v2/aggs/ticker/BRK.B/range/1/day/"
                                "2024-06-03/2024-06-14?adjusted=false&sort=asc"));
        QCOMPARE(source.requestHeaders(), (HttpHeaders{{QByteArrayLiteral("Authorization"),
                                                        QByteArrayLiteral("Bearer secret")}}));
        QCOMPARE(MassiveSource::description().chartSymbol("BRK.B"), QStringLiteral("BRK-B"));
        QCOMPARE(MassiveSource(massive("x", "")).requestHeaders(), HttpHeaders{});
    }

    // The documentation's example answer: two days of January 2020, stamped at midnight in New
    // York, given newest first.
    void documentationExample()
    {
        const QByteArray body =
            R"({"ticker":"AAPL","queryCount":2,"resultsCount":2,"adjusted":true,"results":[)"
            R"({"v":1.35647456e+08,"vw":74.6099,"o":74.06,"c":75.0875,"h":75.15,"l":73.7975,)"
            R"("t":1577941200000,"n":1},)"
            R"({"v":1.46535512e+08,"vw":74.7026,"o":74.2875,"c":74.3575,"h":75.145,"l":74.125,)"
            R"("t":1578027600000,"n":1}],)"
            R"("status":"OK","request_id":"6a7e466379af0a71039d60cc78e72282","count":2})";
        const QuoteHistory h = read(body, QDate(2020, 1, 1), QDate(2020, 1, 31));
        QVERIFY2(!h.failure.failed(), qPrintable(h.failure.message));
        QCOMPARE(h.records.size(), 2);
        QCOMPARE(h.records[0].date, QDate(2020, 1, 3));
        QCOMPARE(h.records[0].open, 74.2875);
        QCOMPARE(h.records[0].close, 74.3575);
        QCOMPARE(h.records[0].volume, qint64(146535512));
        QCOMPARE(h.records[1].date, QDate(2020, 1, 2));
        QCOMPARE(h.records[1].high, 75.15);
        QCOMPARE(h.records[1].low, 73.7975);
    }

    // A bar's day is its start's in New York, including the days around the clock changes and
    // bars that start at 9 PM on the evening before.
    void barDate_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("evening");
        for (bool evening : {false, true}) {
            const char* form = evening ? "evening" : "midnight";
            for (const QDate& d :
                 {QDate(2024, 3, 8), QDate(2024, 3, 11), QDate(2024, 3, 10), QDate(2024, 11, 1),
                  QDate(2024, 11, 4), QDate(2024, 11, 3), QDate(2024, 7, 1), QDate(2024, 1, 2)})
                QTest::addRow("%s %s", form, qPrintable(d.toString(Qt::ISODate))) << d << evening;
        }
    }
    void barDate()
    {
        QFETCH(QDate, day);
        QFETCH(bool, evening);
        QCOMPARE(MassiveSource::barDate(FakeMassiveService::stamp(day, evening)), day);
    }

    // Answers that are not sound bars, and the edges of the range asked (3 to 5 June).
    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("records");
        const QDate before(2024, 6, 2), first(2024, 6, 3), last(2024, 6, 5), after(2024, 6, 6);
        QTest::newRow("a day either side dropped")
            << answer(bar(before) + ',' + bar(first) + ',' + bar(last) + ',' + bar(after))
            << int(FetchFailure::None) << 2;
        QTest::newRow("only days outside")
            << answer(bar(before) + ',' + bar(after)) << int(FetchFailure::NoRows) << 0;
        QTest::newRow("no results")
            << QByteArray(R"({"ticker":"AAPL","queryCount":0,"resultsCount":0,"status":"OK"})")
            << int(FetchFailure::NoRows) << 0;
        QTest::newRow("delayed is sound")
            << answer(bar(first)).replace("\"OK\"", "\"DELAYED\"") << int(FetchFailure::None) << 1;
        QTest::newRow("same day twice, same figures")
            << answer(bar(first) + ',' + bar(first)) << int(FetchFailure::None) << 1;
        QTest::newRow("same day twice, other figures")
            << answer(bar(first) + ',' + bar(first, 10, 11.5)) << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("evening and midnight stamps of one day")
            << answer(bar(first, 10, 11, true) + ',' + bar(first, 10, 12))
            << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("negative price")
            << answer(bar(first, -10)) << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("NaN price") << answer(bar(first).replace("\"o\":10", "\"o\":NaN"))
                                   << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("price as text") << answer(bar(first).replace("\"o\":10", "\"o\":\"10\""))
                                       << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("no close") << answer(bar(first).replace("\"c\":11,", ""))
                                  << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("results not a list") << QByteArray(R"({"status":"OK","results":{"t":1}})")
                                            << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("error status")
            << QByteArray(R"({"status":"ERROR","error":"Unknown API Key"})")
            << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("a list, not an object")
            << QByteArray("[1,2]") << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("broken JSON")
            << QByteArray(R"({"status":"OK","results":[)") << int(FetchFailure::BadAnswer) << 0;
        QTest::newRow("web page") << QByteArray("<html><body>Sign in</body></html>")
                                  << int(FetchFailure::Blocked) << 0;
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(int, records);
        const QuoteHistory h = read(body, QDate(2024, 6, 3), QDate(2024, 6, 5));
        QCOMPARE(int(h.failure.kind), kind);
        QCOMPARE(h.records.size(), records);
        if (kind != int(FetchFailure::None)) {
            QVERIFY(!h.failure.message.isEmpty());
            QCOMPARE(h.failure.host, QStringLiteral("api.massive.com"));
        }
        for (int i = 1; i < h.records.size(); ++i)
            QVERIFY(h.records[i - 1].date > h.records[i].date);
    }

    // Through the HTTP client against the fake: the key goes as a header on every page, never in
    // the address or a message; US securities only are asked.
    void service_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("records");
        const int none = FetchFailure::None;
        QTest::newRow("one page") << "good"
                                  << "AAPL" << 5000 << 0 << 429 << none << 1 << 5;
        QTest::newRow("BRK-B as BRK.B") << "good"
                                        << "BRK-B" << 5000 << 0 << 429 << none << 1 << 5;
        QTest::newRow("two pages") << "good"
                                   << "AAPL" << 4 << 0 << 429 << none << 2 << 5;
        QTest::newRow("five pages") << "good"
                                    << "AAPL" << 1 << 0 << 429 << none << 5 << 5;
        QTest::newRow("refused key")
            << "stale"
            << "AAPL" << 5000 << 0 << 429 << int(FetchFailure::KeyRefused) << 1 << 0;
        QTest::newRow("no key") << ""
                                << "AAPL" << 5000 << 0 << 429 << int(FetchFailure::KeyRefused) << 0
                                << 0;
        QTest::newRow("forbidden")
            << "good"
            << "AAPL" << 5000 << 1 << 403 << int(FetchFailure::KeyRefused) << 1 << 0;
        QTest::newRow("404") << "good"
                             << "AAPL" << 5000 << 1 << 404 << int(FetchFailure::NotFound) << 1 << 0;
        QTest::newRow("unknown ticker")
            << "good"
            << "ZZZZ" << 5000 << 0 << 429 << int(FetchFailure::NoRows) << 1 << 0;
        QTest::newRow("429 once, then served") << "good"
                                               << "AAPL" << 5000 << 1 << 429 << none << 2 << 5;
        QTest::newRow("429 throughout")
            << "good"
            << "AAPL" << 5000 << 4 << 429 << int(FetchFailure::RateLimited) << 4 << 0;
        for (const char* foreign : {"BHP.AX", "VOD.L", "TCS.NS", "^GSPC", "EURUSD=X"})
            QTest::newRow(foreign)
                << "good" << foreign << 5000 << 0 << 429 << int(FetchFailure::NotFound) << 0 << 0;
    }
    void service()
    {
        QFETCH(QString, key);
        QFETCH(QString, symbol);
        QFETCH(int, pageSize);
        QFETCH(int, refusals);
        QFETCH(int, status);
        QFETCH(int, kind);
        QFETCH(int, requests);
        QFETCH(int, records);
        HttpRequest::setDelayScaleForTests(0.001);
        FakeMassiveService service("good");
        service.setDays("AAPL", week());
        service.setDays("BRK.B", week());
        service.setPageSize(pageSize);
        service.refuse("AAPL", refusals, status);
        SourceCall daily(massive(service.baseUrl(), key));
        const QuoteRecordList got =
            daily.downloadDailyQuotes(symbol, QDate(2024, 6, 3), QDate(2024, 6, 7));
        QCOMPARE(int(daily.failure.kind), kind);
        QCOMPARE(service.service().requests().size(), requests);
        QCOMPARE(got.size(), records);
        if (records) {
            QCOMPARE(got.first().date, QDate(2024, 6, 7));
            QCOMPARE(got.last().date, QDate(2024, 6, 3));
        }
        const QString ticker = MassiveSource::description().sourceSymbol(symbol);
        for (const QByteArray& head : service.service().heads()) {
            QCOMPARE(FakeQuoteService::header(head, "Authorization"), "Bearer " + key.toUtf8());
            const QByteArray line = head.left(head.indexOf('\n'));
            QVERIFY2(!line.contains(key.toUtf8()), line.constData());
            QVERIFY2(line.contains("/v2/aggs/ticker/" + ticker.toUtf8() + "/range/1/day/"),
                     line.constData());
        }
        if (!key.isEmpty())
            QVERIFY2(!daily.failure.message.contains(key), qPrintable(daily.failure.message));
        if (kind == int(FetchFailure::NotFound) && requests == 0) {
            QVERIFY2(daily.failure.message.contains(QStringLiteral("US securities only")),
                     qPrintable(daily.failure.message));
            QVERIFY(daily.failure.worthAnotherSource());
        }
    }

    // A next page on another host or port is not asked (the key would go with it), nor a page
    // already read.
    void pagesStayOnTheHost_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("another port") << "http://127.0.0.1:%1/v2/aggs/ticker/AAPL/range/1/day/"
                                         "2024-06-03/2024-06-07?cursor=2";
        QTest::newRow("another host") << "http://localhost:%2/v2/aggs/ticker/AAPL/range/1/day/"
                                         "2024-06-03/2024-06-07?cursor=2";
        QTest::newRow("the same page") << "http://127.0.0.1:%2/v2/aggs/ticker/AAPL/range/1/day/"
                                          "2024-06-03/2024-06-07?adjusted=false&sort=asc";
    }
    void pagesStayOnTheHost()
    {
        QFETCH(QString, next);
        FakeMassiveService service("good"), other("good");
        other.setDays("AAPL", week());
        service.setDays("AAPL", week());
        service.setPageSize(2);
        service.setNextUrl(next.replace("%1", QString::number(other.service().port()))
                               .replace("%2", QString::number(service.service().port()))
                               .toUtf8());
        SourceCall daily(massive(service.baseUrl(), "good"));
        const QuoteRecordList got =
            daily.downloadDailyQuotes("AAPL", QDate(2024, 6, 3), QDate(2024, 6, 7));
        QCOMPARE(int(daily.failure.kind), int(FetchFailure::BadAnswer));
        QVERIFY(got.isEmpty());
        QCOMPARE(service.service().requests().size(), 1);
        QVERIFY(other.service().requests().isEmpty());
        QVERIFY(!daily.failure.message.contains(QStringLiteral("good")));
    }

    // A symbol Massive does not look up is worth asking elsewhere; one it did not find is not.
    void unservedGoesOn()
    {
        FetchFailure f;
        f.kind = FetchFailure::NotFound;
        QVERIFY(!f.worthAnotherSource());
        f.unserved = true;
        QVERIFY(f.worthAnotherSource());
    }

    // It has no quote of the day in progress and asks for none.
    void noCurrentQuote()
    {
        QVERIFY(!MassiveSource::description().servesCurrentQuote());
        MassiveSource source(massive("http://127.0.0.1:1", "k"));
        const CurrentQuoteAnswer a = source.currentQuote("AAPL", QDate(2024, 6, 3));
        QVERIFY(!a.quote);
        QVERIFY(!a.failure.failed());
        QVERIFY(!source.quoteRequest("AAPL"));
    }
};

QTEST_GUILESS_MAIN(TestMassiveQuotes)
#include "tst_massivequotes.moc"

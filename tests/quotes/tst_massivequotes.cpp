// SPDX-License-Identifier: GPL-3.0-or-later
// Massive's daily bars and splits: requests, answers, refusals, pages.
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

// A splits answer with `splits` as its results.
QByteArray splitsAnswer(const QByteArray& splits)
{
    return R"({"request_id":"r","status":"OK","results":[)" + splits + "]}";
}

QByteArray split(const char* date, const char* from, const char* to, const char* ticker = "AAPL")
{
    return QByteArray(R"({"execution_date":")") + date + R"(","id":"E1","split_from":)" + from +
           R"(,"split_to":)" + to + R"(,"ticker":")" + ticker + "\"}";
}

// "2:1 on 2024-06-04, 1:10 on 2024-06-05".
QString listed(const QList<ChartQuotes::Split>& splits)
{
    QStringList out;
    for (const ChartQuotes::Split& s : splits)
        out << s.ratio() + QStringLiteral(" on ") + s.date.toString(Qt::ISODate);
    return out.join(QStringLiteral(", "));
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

    // The history read from `body` as the answer of bars and `splits` as that of splits, asked
    // for `first`..`last`.
    static QuoteHistory read(const QByteArray& body, const QDate& first, const QDate& last,
                             const QByteArray& splits = splitsAnswer({}))
    {
        MassiveSource source(massive("https://api.massive.com", "k"));
        source.setFetch([&](const QUrl& url, const HttpHeaders&) {
            return QString::fromUtf8(url.path() == u"/v3/reference/splits" ? splits : body);
        });
        return source.history("AAPL", first, last);
    }
    // The Massive fake's requests whose path starts with `path`.
    static int requestsTo(FakeMassiveService& service, const QByteArray& path)
    {
        int n = 0;
        for (const QByteArray& head : service.service().heads())
            n += head.startsWith("GET " + path) ? 1 : 0;
        return n;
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
        QCOMPARE(source.splitsRequest("BRK-B", QDate(2024, 6, 3), QDate(2024, 6, 14))
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("https://api.massive.com/v3/reference/splits?ticker=BRK.B"
                                "&execution_date.gte=2024-06-03&execution_date.lte=2024-06-14"
                                "&order=asc&sort=execution_date&limit=1000"));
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

    // The splits after sound bars (3 to 5 June): split_to for split_from, kept by day within the
    // days asked. An answer of splits that is not sound lists none and says why; the bars stand.
    void splits_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("splits");
        QTest::addColumn<QString>("why"); // part of the reason none are listed; empty: listed
        QTest::newRow("2-for-1") << splitsAnswer(split("2024-06-04", "1", "2"))
                                 << "2:1 on 2024-06-04"
                                 << "";
        QTest::newRow("1-for-10 reverse")
            << splitsAnswer(split("2024-06-04", "10", "1")) << "1:10 on 2024-06-04"
            << "";
        QTest::newRow("3-for-2") << splitsAnswer(split("2024-06-04", "2", "3"))
                                 << "3:2 on 2024-06-04"
                                 << "";
        QTest::newRow("none") << splitsAnswer({}) << ""
                              << "";
        QTest::newRow("no results") << QByteArray(R"({"request_id":"r","status":"OK"})") << ""
                                    << "";
        QTest::newRow("on the first and last day, newest first")
            << splitsAnswer(split("2024-06-05", "10", "1") + ',' + split("2024-06-03", "1", "4"))
            << "4:1 on 2024-06-03, 1:10 on 2024-06-05"
            << "";
        QTest::newRow("a day either side dropped")
            << splitsAnswer(split("2024-06-02", "1", "2") + ',' + split("2024-06-06", "1", "2"))
            << ""
            << "";
        QTest::newRow("the same split twice")
            << splitsAnswer(split("2024-06-04", "1", "2") + ',' + split("2024-06-04", "1", "2"))
            << "2:1 on 2024-06-04"
            << "";
        QTest::newRow("no ticker")
            << splitsAnswer(split("2024-06-04", "1", "2").replace(R"(,"ticker":"AAPL")", ""))
            << "2:1 on 2024-06-04"
            << "";
        QTest::newRow("two splits on one day")
            << splitsAnswer(split("2024-06-04", "1", "2") + ',' + split("2024-06-04", "1", "3"))
            << ""
            << "2024-06-04 has two different splits (2:1 and 3:1)";
        QTest::newRow("another ticker's")
            << splitsAnswer(split("2024-06-04", "1", "2", "MSFT")) << ""
            << "split 1 is of another ticker (MSFT)";
        QTest::newRow("split_from 0") << splitsAnswer(split("2024-06-04", "0", "2")) << ""
                                      << "split 1 has no positive number split_from";
        QTest::newRow("split_to negative") << splitsAnswer(split("2024-06-04", "1", "-2")) << ""
                                           << "split 1 has no positive number split_to";
        QTest::newRow("split_to as text") << splitsAnswer(split("2024-06-04", "1", "\"2\"")) << ""
                                          << "split 1 has no positive number split_to";
        QTest::newRow("no split_from")
            << splitsAnswer(split("2024-06-04", "1", "2").replace(R"("split_from":1,)", "")) << ""
            << "split 1 has no positive number split_from";
        QTest::newRow("no date") << splitsAnswer(split("", "1", "2")) << ""
                                 << "split 1 has no execution date";
        QTest::newRow("not a date") << splitsAnswer(split("2024-02-30", "1", "2")) << ""
                                    << "split 1 has no execution date";
        QTest::newRow("a split that is not an object")
            << splitsAnswer(split("2024-06-04", "1", "2") + ",7") << ""
            << "split 2 has no execution date";
        QTest::newRow("results not a list")
            << QByteArray(R"({"status":"OK","results":{"split_from":1}})") << ""
            << "its results are not a list of splits";
        QTest::newRow("error status")
            << QByteArray(R"({"status":"ERROR","error":"Not authorized for this endpoint"})") << ""
            << "Not authorized for this endpoint";
        QTest::newRow("a list, not an object") << QByteArray("[1,2]") << ""
                                               << "not an answer of splits";
        QTest::newRow("broken JSON") << QByteArray(R"({"status":"OK","results":[)") << ""
                                     << "not an answer of splits (";
        QTest::newRow("web page") << QByteArray("<html><body>Sign in</body></html>") << ""
                                  << "the service sent a web page, not data";
    }
    void splits()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, splits);
        QFETCH(QString, why);
        const QDate first(2024, 6, 3), last(2024, 6, 5);
        const QuoteHistory h = read(
            answer(bar(first) + ',' + bar(first.addDays(1)) + ',' + bar(last)), first, last, body);
        QVERIFY2(!h.failure.failed(), qPrintable(h.failure.message));
        QCOMPARE(h.records.size(), 3);
        QCOMPARE(listed(h.events.splits), splits);
        if (why.isEmpty()) {
            QCOMPARE(h.events.notListed, QString());
        } else {
            QVERIFY2(h.events.notListed.startsWith(QStringLiteral("api.massive.com: ")),
                     qPrintable(h.events.notListed));
            QVERIFY2(h.events.notListed.contains(why), qPrintable(h.events.notListed));
        }
        QVERIFY(h.events.dividends.isEmpty());
    }

    // Prices are as traded: the days before each split are put on the scale after it (prices
    // divided by its ratio, to four places; volumes multiplied), the split's own day is not.
    void splitsRescaleEarlierBars_data()
    {
        QTest::addColumn<QByteArray>("splits");
        QTest::addColumn<QString>("bars"); // close/volume, newest first
        QTest::addColumn<int>("kind");
        QTest::newRow("none") << splitsAnswer({}) << "11/500 11/500 11/500"
                              << int(FetchFailure::None);
        QTest::newRow("2-for-1 on the middle day")
            << splitsAnswer(split("2024-06-04", "1", "2")) << "11/500 11/500 5.5/1000"
            << int(FetchFailure::None);
        QTest::newRow("1-for-10 on the last day")
            << splitsAnswer(split("2024-06-05", "10", "1")) << "11/500 110/50 110/50"
            << int(FetchFailure::None);
        QTest::newRow("on the first day, nothing before it")
            << splitsAnswer(split("2024-06-03", "1", "4")) << "11/500 11/500 11/500"
            << int(FetchFailure::None);
        QTest::newRow("3-for-2, to four places")
            << splitsAnswer(split("2024-06-04", "2", "3")) << "11/500 11/500 7.3333/750"
            << int(FetchFailure::None);
        QTest::newRow("two of them")
            << splitsAnswer(split("2024-06-04", "1", "2") + ',' + split("2024-06-05", "1", "3"))
            << "11/500 3.6667/1500 1.8333/3000" << int(FetchFailure::None);
        QTest::newRow("a price that rounds to nothing")
            << splitsAnswer(split("2024-06-05", "1", "1000000")) << ""
            << int(FetchFailure::BadAnswer);
        QTest::newRow("a volume beyond 64 bits")
            << splitsAnswer(split("2024-06-05", "1", "1e17")) << "" << int(FetchFailure::BadAnswer);
    }
    void splitsRescaleEarlierBars()
    {
        QFETCH(QByteArray, splits);
        QFETCH(QString, bars);
        QFETCH(int, kind);
        const QDate first(2024, 6, 3), last(2024, 6, 5);
        const QuoteHistory h =
            read(answer(bar(first) + ',' + bar(first.addDays(1)) + ',' + bar(last)), first, last,
                 splits);
        QCOMPARE(int(h.failure.kind), kind);
        QStringList got;
        for (const QuoteRecord& r : h.records)
            got << QString::number(r.close) + '/' + QString::number(r.volume);
        QCOMPARE(got.join(' '), bars);
        if (kind != int(FetchFailure::None)) {
            QCOMPARE(h.failure.host, QStringLiteral("api.massive.com"));
            QVERIFY(!h.failure.message.isEmpty());
            QVERIFY(h.events.splits.isEmpty());
        }
    }

    // Bars that fail, or none in the range, are not followed by a request for splits.
    void noSplitsWithoutBars()
    {
        int splitRequests = 0;
        MassiveSource source(massive("https://api.massive.com", "k"));
        source.setFetch([&](const QUrl& url, const HttpHeaders&) {
            if (url.path() == u"/v3/reference/splits")
                ++splitRequests;
            return QString::fromUtf8(answer(bar(QDate(2024, 6, 10))));
        });
        const QuoteHistory h = source.history("AAPL", QDate(2024, 6, 3), QDate(2024, 6, 5));
        QCOMPARE(int(h.failure.kind), int(FetchFailure::NoRows));
        QCOMPARE(splitRequests, 0);
        QVERIFY(h.events.notListed.isEmpty());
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
        // Bars that came are followed by one request for their splits.
        QCOMPARE(requestsTo(service, "/v2/aggs/"), requests);
        QCOMPARE(requestsTo(service, "/v3/reference/splits"), records ? 1 : 0);
        QCOMPARE(service.service().requests().size(), requests + (records ? 1 : 0));
        QCOMPARE(got.size(), records);
        QVERIFY(daily.events.splits.isEmpty());
        QCOMPARE(daily.events.notListed, QString());
        if (records) {
            QCOMPARE(got.first().date, QDate(2024, 6, 7));
            QCOMPARE(got.last().date, QDate(2024, 6, 3));
        }
        const QString ticker = MassiveSource::description().sourceSymbol(symbol);
        for (const QByteArray& head : service.service().heads()) {
            QCOMPARE(FakeQuoteService::header(head, "Authorization"), "Bearer " + key.toUtf8());
            const QByteArray line = head.left(head.indexOf('\n'));
            QVERIFY2(!line.contains(key.toUtf8()), line.constData());
            QVERIFY2(line.contains("/v2/aggs/ticker/" + ticker.toUtf8() + "/range/1/day/") ||
                         line.contains("/v3/reference/splits?ticker=" + ticker.toUtf8() + '&'),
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

    // The splits through the HTTP client, in pages; refusals of them leave the bars standing
    // without splits, and say why.
    void splitsService_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("splits");
        QTest::addColumn<QString>("why");
        const QString all =
            QStringLiteral("2:1 on 2024-06-04, 1:10 on 2024-06-05, 3:2 on 2024-06-06");
        QTest::newRow("one page") << 1000 << 0 << 429 << 1 << all << "";
        QTest::newRow("two pages") << 2 << 0 << 429 << 2 << all << "";
        QTest::newRow("a page each") << 1 << 0 << 429 << 3 << all << "";
        QTest::newRow("429 once, then served") << 1000 << 1 << 429 << 2 << all << "";
        QTest::newRow("429 throughout") << 1000 << 4 << 429 << 4 << ""
                                        << "429";
        QTest::newRow("forbidden") << 1000 << 1 << 403 << 1 << ""
                                   << "the key was refused (HTTP 403";
        QTest::newRow("500") << 1000 << 1 << 500 << 1 << ""
                             << "500";
        QTest::newRow("404") << 1000 << 1 << 404 << 1 << ""
                             << "404";
    }
    void splitsService()
    {
        QFETCH(int, pageSize);
        QFETCH(int, refusals);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(QString, splits);
        QFETCH(QString, why);
        HttpRequest::setDelayScaleForTests(0.001);
        FakeMassiveService service("good");
        service.setDays("BRK.B", week());
        // One before the days asked and one after them, which are not listed.
        service.setSplits("BRK.B", {{QDate(2024, 6, 2), 1, 5},
                                    {QDate(2024, 6, 4), 1, 2},
                                    {QDate(2024, 6, 5), 10, 1},
                                    {QDate(2024, 6, 6), 2, 3},
                                    {QDate(2024, 6, 10), 1, 5}});
        service.setSplitsPageSize(pageSize);
        service.refuseSplits("BRK.B", refusals, status);
        SourceCall daily(massive(service.baseUrl(), "good"));
        const QuoteRecordList got =
            daily.downloadDailyQuotes("BRK-B", QDate(2024, 6, 3), QDate(2024, 6, 7));
        QVERIFY2(!daily.failure.failed(), qPrintable(daily.failure.message));
        QCOMPARE(got.size(), 5);
        QCOMPARE(requestsTo(service, "/v3/reference/splits?ticker=BRK.B&"), requests);
        QCOMPARE(listed(daily.events.splits), splits);
        QVERIFY2(why.isEmpty() ? daily.events.notListed.isEmpty()
                               : daily.events.notListed.startsWith("127.0.0.1: ") &&
                                     daily.events.notListed.contains(why),
                 qPrintable(daily.events.notListed));
        QVERIFY(!daily.events.notListed.contains(QStringLiteral("good")));
        for (const QByteArray& head : service.service().heads()) {
            QCOMPARE(FakeQuoteService::header(head, "Authorization"), QByteArray("Bearer good"));
            QVERIFY(!head.left(head.indexOf('\n')).contains("good"));
        }
    }

    // A next page on another host or port is not asked (the key would go with it), nor a page
    // already read.
    void pagesStayOnTheHost_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("ofSplits"); // the splits' pages, after bars on one page
        for (bool ofSplits : {false, true}) {
            const char* what = ofSplits ? "splits" : "bars";
            QTest::addRow("%s: another port", what)
                << "http://127.0.0.1:%1/v2/aggs/ticker/AAPL/range/1/day/"
                   "2024-06-03/2024-06-07?cursor=2"
                << ofSplits;
            QTest::addRow("%s: another host", what)
                << "http://localhost:%2/v2/aggs/ticker/AAPL/range/1/day/"
                   "2024-06-03/2024-06-07?cursor=2"
                << ofSplits;
        }
        QTest::newRow("bars: the same page") << "http://127.0.0.1:%2/v2/aggs/ticker/AAPL/range/1/"
                                                "day/2024-06-03/2024-06-07?adjusted=false&sort=asc"
                                             << false;
        QTest::newRow("splits: the same page")
            << "http://127.0.0.1:%2/v3/reference/splits?ticker=AAPL&execution_date.gte=2024-06-03"
               "&execution_date.lte=2024-06-07&order=asc&sort=execution_date&limit=1000"
            << true;
    }
    void pagesStayOnTheHost()
    {
        QFETCH(QString, next);
        QFETCH(bool, ofSplits);
        FakeMassiveService service("good"), other("good");
        other.setDays("AAPL", week());
        service.setDays("AAPL", week());
        service.setSplits("AAPL", {{QDate(2024, 6, 4), 1, 2}, {QDate(2024, 6, 5), 1, 2}});
        if (ofSplits)
            service.setSplitsPageSize(1);
        else
            service.setPageSize(2);
        service.setNextUrl(next.replace("%1", QString::number(other.service().port()))
                               .replace("%2", QString::number(service.service().port()))
                               .toUtf8());
        SourceCall daily(massive(service.baseUrl(), "good"));
        const QuoteRecordList got =
            daily.downloadDailyQuotes("AAPL", QDate(2024, 6, 3), QDate(2024, 6, 7));
        if (ofSplits) {
            // The bars stand; the splits are not listed, and why is said.
            QVERIFY(!daily.failure.failed());
            QCOMPARE(got.size(), 5);
            QVERIFY(daily.events.splits.isEmpty());
            QVERIFY2(daily.events.notListed.contains(QStringLiteral("its next page is")),
                     qPrintable(daily.events.notListed));
            QVERIFY(!daily.events.notListed.contains(QStringLiteral("good")));
        } else {
            QCOMPARE(int(daily.failure.kind), int(FetchFailure::BadAnswer));
            QVERIFY(got.isEmpty());
            QVERIFY(!daily.failure.message.contains(QStringLiteral("good")));
        }
        QCOMPARE(service.service().requests().size(), ofSplits ? 2 : 1);
        QVERIFY(other.service().requests().isEmpty());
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "quotes/BrowserProfile.h"
#include "quotes/ChartQuotes.h"
#include "quotes/ChartSource.h"
#include "quotes/StockQuote.h"
#include "support/ClientHelloRecorder.h"
#include "support/FakeChartService.h"
#include "support/QuoteRows.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

qint64 at(const char* isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toSecsSinceEpoch();
}

QByteArray answer(const char* zone, const QList<qint64>& ts, const QByteArray& open,
                  const QByteArray& high, const QByteArray& low, const QByteArray& close,
                  const QByteArray& volume, int hint = 2)
{
    QByteArray t;
    for (qint64 s : ts)
        t += (t.isEmpty() ? "" : ",") + QByteArray::number(s);
    return "{\"chart\":{\"result\":[{\"meta\":{\"currency\":\"USD\",\"exchangeTimezoneName\":\"" +
           QByteArray(zone) + "\",\"priceHint\":" + QByteArray::number(hint) + "},\"timestamp\":[" +
           t + "],\"indicators\":{\"quote\":[{\"open\":[" + open + "],\"high\":[" + high +
           "],\"low\":[" + low + "],\"close\":[" + close + "],\"volume\":[" + volume +
           "]}]}}],\"error\":null}}";
}

// An answer whose result holds `inner` (its timestamp and indicators) as written.
QByteArray shaped(const QByteArray& inner, int hint = 2)
{
    return "{\"chart\":{\"result\":[{\"meta\":{\"exchangeTimezoneName\":\"UTC\",\"priceHint\":" +
           QByteArray::number(hint) +
           ","
           "\"regularMarketPrice\":11,\"regularMarketTime\":1704196800}" +
           (inner.isEmpty() ? QByteArray() : "," + inner) + "}],\"error\":null}}";
}

// The chart source of a test: its service on 127.0.0.1, its cookie and crumb there too.
QuoteServices chartAt(const QString& base)
{
    QuoteServices s;
    s.settings.insert(QStringLiteral("ChartQuoteUrl"), base);
    s.settings.insert(QStringLiteral("ChartCookieUrl"), base + QStringLiteral("/cookie"));
    s.settings.insert(QStringLiteral("ChartCrumbUrl"), base + QStringLiteral("/v1/test/getcrumb"));
    s.http.requestsPerSecondPerHost = 0;
    s.http.timeoutMs = 10000;
    return s;
}

// The paths asked of a fake, in order ("/cookie", "/v8/finance/chart/AAPL").
QStringList paths(const FakeQuoteService& service)
{
    QStringList list;
    for (const QString& line : service.requests())
        list << QUrl(line.section(u' ', 1, 1)).path();
    return list;
}

// The names of a request head's headers, in order.
QList<QByteArray> headerNames(const QByteArray& head)
{
    QList<QByteArray> names;
    for (const QByteArray& line : head.split('\n').mid(1))
        names << line.left(line.indexOf(':')).trimmed().toLower();
    return names;
}

} // namespace

class TestChartQuotes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void request()
    {
        const QUrl u = ChartQuotes::requestUrl("https://chart.test/", " M&M.NS ", QDate(2024, 1, 1),
                                               QDate(2024, 1, 31));
        QCOMPARE(
            u.toString(QUrl::FullyEncoded),
            QStringLiteral(
                "https://chart.test/v8/finance/chart/M%26M.NS?period1=1703980800&period2=1706832000"
                "&interval=1d&events=div%7Csplit&includePrePost=false"));
    }

    // Bars fall on the exchange's calendar day: Sydney's open is the evening before in UTC.
    void exchangeDays()
    {
        QuoteRecordList r;
        QVERIFY(ChartQuotes::parseAnswer(
            answer("Australia/Sydney", {at("2024-01-01T23:00:00Z"), at("2024-01-02T23:00:00Z")},
                   "45.1,45.3", "45.9,45.8", "44.8,45.0", "45.6,45.2", "1000,2000"),
            QDate(), QDate(2024, 1, 31), r));
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].date.toString(Qt::ISODate), QStringLiteral("2024-01-03")); // newest first
        QCOMPARE(r[1].date.toString(Qt::ISODate), QStringLiteral("2024-01-02"));
        QVERIFY(ChartQuotes::parseAnswer(
            answer("America/New_York", {at("2024-01-02T14:30:00Z")}, "10", "11", "9", "10.5", "5"),
            QDate(), QDate(2024, 1, 31), r));
        QCOMPARE(r[0].date.toString(Qt::ISODate), QStringLiteral("2024-01-02"));
    }

    void rowsThatNeedCare()
    {
        QuoteRecordList r;
        const QList<qint64> ts{at("2024-01-02T14:30:00Z"), at("2024-01-03T14:30:00Z"),
                               at("2024-01-04T14:30:00Z"), at("2024-01-04T20:00:00Z"),
                               at("2024-01-05T14:30:00Z")};
        QVERIFY(ChartQuotes::parseAnswer(
            answer("America/New_York", ts, "185.63999938964844,null,1,2,9", "186.1,1,1.1,2.2,9",
                   "184.2,1,1,2,9", "185.5,1,1.1,2.2,9", "null,5,6,7,8"),
            QDate(), QDate(2024, 1, 4), r));
        QCOMPARE(r.size(), 2); // the null row skipped, the day after the end dropped
        QCOMPARE(r[0].date.toString(Qt::ISODate), QStringLiteral("2024-01-04"));
        QCOMPARE(r[0].close, 2.2); // the later of the day's two bars
        QCOMPARE(r[0].volume, 7LL);
        QCOMPARE(r[1].open, 185.64); // rounded to the price hint
        QCOMPARE(r[1].volume, 0LL);  // no volume given
        // The request is a day wider than the range: days before its first are dropped too.
        QVERIFY(ChartQuotes::parseAnswer(answer("America/New_York", ts, "1,1,1,2,9", "1,1,1,2,9",
                                                "1,1,1,2,9", "1,1,1,2,9", "1,1,1,2,9"),
                                         QDate(2024, 1, 3), QDate(2024, 1, 5), r));
        QCOMPARE(r.size(), 3);
        QCOMPARE(r.last().date.toString(Qt::ISODate), QStringLiteral("2024-01-03"));
    }

    // Splits and dividends on the exchange's calendar; the bars before a split come divided by it
    // once the service's day is past it.
    void events_data()
    {
        QTest::addColumn<QDate>("serviceToday");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("closes"); // newest first
        QTest::newRow("before the split")
            << QDate(2024, 6, 7) << QStringList{"dividend 2024-05-10 0.13"}
            << QStringList{"100.01", "99.5"};
        QTest::newRow("after the split")
            << QDate(2024, 6, 11) << QStringList{"dividend 2024-05-10 0.13", "split 2024-06-10 4:1"}
            << QStringList{"26", "25", "24.88"};
    }
    void events()
    {
        QFETCH(QDate, serviceToday);
        FakeChartService::Security s;
        s.timeZone = "Australia/Sydney"; // its 9:30 is the evening before in UTC
        s.bars = {{QDate(2024, 6, 6), 99, 100, 98, 99.5, 1000},
                  {QDate(2024, 6, 7), 100, 101, 99, 100.01, 1000},
                  {QDate(2024, 6, 11), 25.5, 26.5, 25, 26, 4000}};
        s.splits = {{QDate(2024, 6, 10), 4, 1}};
        s.dividends = {{QDate(2024, 5, 10), 0.13}};
        const QByteArray json = FakeChartService::answer("X", s, 0, 2000000000, serviceToday);
        const ChartQuotes::Events e = ChartQuotes::parseEvents(json);
        QStringList got;
        for (const auto& d : e.dividends)
            got << "dividend " + d.date.toString(Qt::ISODate) + ' ' + QString::number(d.amount);
        for (const auto& sp : e.splits)
            got << "split " + sp.date.toString(Qt::ISODate) + ' ' + sp.ratio();
        QTEST(got, "events");
        QCOMPARE(e.decimals, 2);
        QuoteRecordList r;
        QVERIFY(ChartQuotes::parseAnswer(json, QDate(), serviceToday, r));
        QStringList closes;
        for (const QuoteRecord& q : r)
            closes << QString::number(q.close);
        QTEST(closes, "closes");
    }

    void eventsThatDoNotRead()
    {
        const QByteArray json =
            "{\"chart\":{\"result\":[{\"meta\":{\"exchangeTimezoneName\":\"America/"
            "New_York\",\"priceHint\":4},"
            "\"events\":{\"splits\":{\"1\":{\"date\":1718026200,\"numerator\":0,\"denominator\":1},"
            "\"2\":{\"numerator\":2,\"denominator\":1},\"3\":{\"date\":1718026200,\"numerator\":3,"
            "\"denominator\":2},\"4\":{\"date\":1717594200,\"numerator\":1,\"denominator\":10}},"
            "\"dividends\":[1,2]}}],\"error\":null}}";
        const ChartQuotes::Events e = ChartQuotes::parseEvents(json);
        QCOMPARE(e.splits.size(), 2); // sorted by day; no ratio or no date: left out
        QCOMPARE(e.splits[0].ratio(), QStringLiteral("1:10"));
        QCOMPARE(e.splits[0].date, QDate(2024, 6, 5));
        QCOMPARE(e.splits[1].ratio(), QStringLiteral("3:2"));
        QCOMPARE(e.splits[1].factor(), 1.5);
        QVERIFY(e.dividends.isEmpty());
        QCOMPARE(e.decimals, 4);
        QVERIFY(ChartQuotes::parseEvents(FakeChartService::notFound()).splits.isEmpty());
        QVERIFY(ChartQuotes::parseEvents("junk").dividends.isEmpty());
    }

    void errorsAndJunk_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::newRow("not found")
            << QByteArray("{\"chart\":{\"result\":null,\"error\":{\"code\":\"Not Found\","
                          "\"description\":\"No data found, symbol may be delisted\"}}}")
            << int(FetchFailure::NotFound);
        QTest::newRow("other error")
            << QByteArray("{\"chart\":{\"result\":null,\"error\":{\"code\":\"Bad Request\"}}}")
            << int(FetchFailure::BadAnswer);
        // A page or text where JSON belongs: the service turned the client away.
        QTest::newRow("empty") << QByteArray() << int(FetchFailure::Blocked);
        QTest::newRow("html") << QByteArray("<html>busy</html>") << int(FetchFailure::Blocked);
        QTest::newRow("text") << QByteArray("Too Many Requests\n") << int(FetchFailure::Blocked);
        QTest::newRow("garbage") << QByteArray("{\"chart\": [1, 2") << int(FetchFailure::BadAnswer);
        QTest::newRow("no result") << QByteArray("{\"chart\":{}}") << int(FetchFailure::BadAnswer);
        QTest::newRow("no bars") << answer("UTC", {}, "", "", "", "", "")
                                 << int(FetchFailure::NoRows);
        QTest::newRow("all null") << answer("UTC", {at("2024-01-02T00:00:00Z")}, "null", "null",
                                            "null", "null", "null")
                                  << int(FetchFailure::NoRows);
        // Values that cannot be stored make the answer unusable, never a wrapped number.
        QTest::newRow("volume beyond 64 bits")
            << answer("UTC", {at("2024-01-02T00:00:00Z")}, "1", "1", "1", "1", "1e20")
            << int(FetchFailure::BadAnswer);
        QTest::newRow("negative volume")
            << answer("UTC", {at("2024-01-02T00:00:00Z")}, "1", "1", "1", "1", "-5")
            << int(FetchFailure::BadAnswer);
        QTest::newRow("price out of range")
            << answer("UTC", {at("2024-01-02T00:00:00Z")}, "1e300", "1", "1", "1", "5")
            << int(FetchFailure::BadAnswer);
    }
    void errorsAndJunk()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QuoteRecordList r{QuoteRecord{QDate(1999, 1, 1), 1, 1, 1, 1, 1}};
        FetchFailure why;
        QVERIFY(!ChartQuotes::parseAnswer(body, QDate(), QDate(2024, 1, 31), r, &why));
        QVERIFY(r.isEmpty());
        QCOMPARE(int(why.kind), kind);
        QVERIFY(!why.message.isEmpty());
    }

    // An answer is read only in the shape the service writes: anything else is a bad answer that
    // says what was wrong, never fewer days, other days or no days. Each refused row has its
    // accepted neighbour just across the rule.
    void shapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");  // what the reason says; "" = read
        QTest::addColumn<QStringList>("bars"); // what is read, newest first
        const QByteArray t2 = "\"timestamp\":[1704196800,1704283200]"; // 2024-01-02, -03 12:00
        auto quote = [](const QByteArray& fields) {
            return "\"indicators\":{\"quote\":[{" + fields + "}]}";
        };
        const QByteArray ohlc2 =
            "\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],\"close\":[11,12]";
        const QStringList both{"2024-01-03 11 13 10 12 5", "2024-01-02 10 12 9 11 4"};
        QTest::newRow("as served")
            << shaped(t2 + "," + quote(ohlc2 + ",\"volume\":[4,5]")) << "" << both;
        QTest::newRow("no volume list")
            << shaped(t2 + "," + quote(ohlc2)) << ""
            << QStringList{"2024-01-03 11 13 10 12 0", "2024-01-02 10 12 9 11 0"};
        // Without bars the service leaves the lists out.
        QTest::newRow("no bars") << shaped(quote("")) << "holds no daily bars" << QStringList{};
        QTest::newRow("timestamp a number") << shaped("\"timestamp\":1704196800," + quote(ohlc2))
                                            << "timestamp is not a list" << QStringList{};
        QTest::newRow("timestamp an object")
            << shaped("\"timestamp\":{\"0\":1704196800}," + quote(ohlc2))
            << "timestamp is not a list" << QStringList{};
        QTest::newRow("quote an object")
            << shaped(t2 + ",\"indicators\":{\"quote\":{" + ohlc2 + "}}")
            << "indicators.quote is not a list" << QStringList{};
        QTest::newRow("quote a list of lists")
            << shaped(t2 + ",\"indicators\":{\"quote\":[[1,2]]}")
            << "indicators.quote[0] is not an object" << QStringList{};
        QTest::newRow("indicators a list")
            << shaped(t2 + ",\"indicators\":[]") << "indicators is not an object" << QStringList{};
        QTest::newRow("close a number")
            << shaped(t2 + "," +
                      quote("\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],\"close\":11"))
            << "close is not a list" << QStringList{};
        QTest::newRow("stamps without prices")
            << shaped(t2 + "," + quote("")) << "open is not a list" << QStringList{};
        QTest::newRow("close one short")
            << shaped(t2 + "," +
                      quote("\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],\"close\":[11]"))
            << "close has 1 values for 2 time stamps" << QStringList{};
        QTest::newRow("volume one long")
            << shaped(t2 + "," + quote(ohlc2 + ",\"volume\":[4,5,6]"))
            << "volume has 3 values for 2 time stamps" << QStringList{};
        QTest::newRow("a stamp too few") << shaped("\"timestamp\":[1704196800]," + quote(ohlc2))
                                         << "open has 2 values for 1 time stamps" << QStringList{};
        QTest::newRow("a stamp as text")
            << shaped("\"timestamp\":[1704196800,\"1704283200\"]," + quote(ohlc2))
            << "time stamp 2 is not a number" << QStringList{};
        QTest::newRow("a price as text")
            << shaped(
                   t2 + "," +
                   quote("\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],\"close\":[11,\"12\"]"))
            << "2024-01-03: close is not a number" << QStringList{};
        // A day without trades: nulls, skipped.
        QTest::newRow("a day of nulls")
            << shaped(t2 + "," +
                      quote("\"open\":[10,null],\"high\":[12,null],\"low\":[9,null],\"close\":[11,"
                            "null],\"volume\":[4,null]"))
            << "" << QStringList{"2024-01-02 10 12 9 11 4"};
        // One stamp twice is one bar twice: kept once when it says the same.
        const QByteArray same = "\"timestamp\":[1704196800,1704196800]";
        QTest::newRow("one stamp, the same bar twice")
            << shaped(same + "," +
                      quote("\"open\":[10,10],\"high\":[12,12],\"low\":[9,9],\"close\":"
                            "[11,11],\"volume\":[4,4]"))
            << "" << QStringList{"2024-01-02 10 12 9 11 4"};
        QTest::newRow("one stamp, two bars")
            << shaped(same + "," +
                      quote("\"open\":[10,10],\"high\":[12,12],\"low\":[9,9],\"close\":"
                            "[11,11.01],\"volume\":[4,4]"))
            << "2024-01-02: two different bars with time stamp 1704196800" << QStringList{};
        QTest::newRow("one stamp, another volume")
            << shaped(same + "," +
                      quote("\"open\":[10,10],\"high\":[12,12],\"low\":[9,9],\"close\":"
                            "[11,11],\"volume\":[4,5]"))
            << "two different bars" << QStringList{};
        // The day's live bar is stamped later than its opening bar, and may come first or last.
        QTest::newRow("a later stamp, the live bar")
            << shaped("\"timestamp\":[1704196800,1704200400]," +
                      quote("\"open\":[10,10],\"high\":[12,12.5],\"low\":[9,9],\"close\":[11,12.5],"
                            "\"volume\":[4,8]"))
            << "" << QStringList{"2024-01-02 10 12.5 9 12.5 8"};
        QTest::newRow("the live bar listed first")
            << shaped("\"timestamp\":[1704200400,1704196800]," +
                      quote("\"open\":[10,10],\"high\":[12.5,12],\"low\":[9,9],\"close\":[12.5,11],"
                            "\"volume\":[8,4]"))
            << "" << QStringList{"2024-01-02 10 12.5 9 12.5 8"};
        // A bar the windows would refuse: open or close outside low to high, high below low.
        auto bar = [&](const QByteArray& o, const QByteArray& h, const QByteArray& l,
                       const QByteArray& c, int hint = 2) {
            return shaped("\"timestamp\":[1704196800]," +
                              quote("\"open\":[" + o + "],\"high\":[" + h + "],\"low\":[" + l +
                                    "],\"close\":[" + c + "],\"volume\":[4]"),
                          hint);
        };
        QTest::newRow("close below low")
            << bar("9", "10", "9", "1") << "2024-01-02: close 1 lies outside low 9 to high 10"
            << QStringList{};
        QTest::newRow("close a cent below low")
            << bar("9", "10", "9", "8.99") << "close 8.99 lies outside low 9 to high 10"
            << QStringList{};
        QTest::newRow("close on low, open on high")
            << bar("10", "10", "9", "9") << "" << QStringList{"2024-01-02 10 10 9 9 4"};
        QTest::newRow("close a cent above high")
            << bar("9", "10", "9", "10.01") << "close 10.01 lies outside" << QStringList{};
        QTest::newRow("open a cent above high")
            << bar("10.01", "10", "9", "9.5")
            << "2024-01-02: open 10.01 lies outside low 9 to high 10" << QStringList{};
        QTest::newRow("open a cent below low")
            << bar("8.99", "10", "9", "9.5") << "open 8.99 lies outside" << QStringList{};
        QTest::newRow("no open") << bar("0", "10", "9", "9.5") << ""
                                 << QStringList{"2024-01-02 0 10 9 9.5 4"};
        QTest::newRow("high below low") << bar("9.5", "9", "10", "9.5")
                                        << "2024-01-02: high 9 is below low 10" << QStringList{};
        QTest::newRow("high on low")
            << bar("9", "9", "9", "9") << "" << QStringList{"2024-01-02 9 9 9 9 4"};
        // Rounded to the price hint first: noise below it is no fault.
        QTest::newRow("close above high by noise")
            << bar("9", "10", "9", "10.000000001") << "" << QStringList{"2024-01-02 9 10 9 10 4"};
        // Judged as the file holds it: above the high by less than single precision tells.
        QTest::newRow("close above high by less than a float")
            << bar("9", "10", "9", "10.00000001", 8) << "" << QStringList{"2024-01-02 9 10 9 10 4"};
        QTest::newRow("close above high by a float step")
            << bar("9", "10", "9", "10.000002", 8) << "close 10.000002 lies outside"
            << QStringList{};
    }
    void shapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QFETCH(QStringList, bars);
        QuoteRecordList r{QuoteRecord{QDate(1999, 1, 1), 1, 1, 1, 1, 1}};
        FetchFailure why;
        const bool read = ChartQuotes::parseAnswer(body, QDate(), QDate(2024, 1, 31), r, &why);
        QCOMPARE(quoteRows(r), bars);
        QCOMPARE(read, failure.isEmpty());
        QVERIFY2(why.message.contains(failure), qPrintable(why.message));
        if (!read && !failure.contains("no daily bars")) {
            QCOMPARE(int(why.kind), int(FetchFailure::BadAnswer));
            // Neither a quote for today nor events come from such an answer.
            QVERIFY(!ChartQuotes::parseCurrentQuote(body, QDate(2024, 1, 3)).valid);
        }
    }

    // The current quote read from a chart answer, as the download stores it for today.
    void currentQuote_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("expected"); // Quote .. Volume, as the twelve properties
        QTest::newRow("traded today")
            << "America/New_York" << false << QDate(2024, 1, 9)
            << QStringList{"102.00", "1/9/2024", "9:30am", "+2.00", "+2.00%", "101.00",
                           "103.25", "100.50",   "N/A",    "N/A",   "5,000"};
        QTest::newRow("live bar") << "America/New_York" << true << QDate(2024, 1, 9)
                                  << QStringList{"104.00", "1/9/2024", "3:45pm", "+4.00",
                                                 "+4.00%", "101.00",   "104.00", "100.50",
                                                 "N/A",    "N/A",      "10,000"};
        QTest::newRow("market still on yesterday")
            << "America/New_York" << false << QDate(2024, 1, 10)
            << QStringList{"102.00", "1/9/2024", "9:30am", "+2.00", "+2.00%", "N/A",
                           "N/A",    "N/A",      "N/A",    "N/A",   "N/A"};
        // Sydney's morning is the evening before in UTC: still the 9th there.
        QTest::newRow("Sydney") << "Australia/Sydney" << false << QDate(2024, 1, 9)
                                << QStringList{"102.00", "1/9/2024", "9:30am", "+2.00",
                                               "+2.00%", "101.00",   "103.25", "100.50",
                                               "N/A",    "N/A",      "5,000"};
    }
    void currentQuote()
    {
        QFETCH(QString, zone);
        QFETCH(bool, live);
        QFETCH(QDate, today);
        QFETCH(QStringList, expected);
        TestHome home;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FakeChartService::Security s;
        s.timeZone = zone;
        s.bars = {{QDate(2024, 1, 8), 99, 100.5, 98, 100, 4000},
                  {QDate(2024, 1, 9), 101, 103.25, 100.5, 102, 5000}};
        s.liveLastBar = live;
        s.liveClose = 104;
        const QByteArray json = FakeChartService::answer("AAPL", s, 0, 2000000000);
        StockQuote q;
        q.readChartAnswer("AAPL", json, today);
        const QStringList got{
            q.quote(),   q.lastTradeDate(), q.lastTradeTime(), q.change(), q.percentageChange(),
            q.opening(), q.dayHigh(),       q.dayLow(),        q.bid(),    q.ask(),
            q.volume()};
        QCOMPARE(got, expected);
        QCOMPARE(q.symbol(), QStringLiteral("AAPL"));
    }

    // The handshake of a chart request, as a TLS server reads it, offers what Chrome offers in
    // Chrome's order; an ordinary request keeps Qt's own.
    void browserHandshake_data()
    {
        QTest::addColumn<bool>("chart");
        QTest::newRow("chart source") << true;
        QTest::newRow("ordinary request") << false;
    }
    void browserHandshake()
    {
        QFETCH(bool, chart);
        ClientHelloRecorder server;
        const QuoteServices services = chartAt(server.baseUrl());
        if (chart) {
            ChartSource source(services);
            const QuoteHistory h = source.history("AAPL", QDate(2024, 1, 2), QDate(2024, 1, 5));
            QVERIFY(h.failure.failed()); // the recorder never answers
        } else {
            QVERIFY_THROWS_EXCEPTION(HttpError,
                                     httpGet(QUrl(server.baseUrl() + "/x"), services.http));
        }
        QCOMPARE(server.hellos().size(), 1);
        const ClientHelloRecorder::Hello hello = server.hellos().first();
        QVERIFY(hello.complete);
        const QList<quint16> chrome{0x1301, 0x1302, 0x1303, 0xc02b, 0xc02f, 0xc02c, 0xc030, 0xcca9,
                                    0xcca8, 0xc013, 0xc014, 0x009c, 0x009d, 0x002f, 0x0035};
        QList<quint16> offered = hello.cipherSuites;
        offered.removeAll(0x00ff); // OpenSSL's renegotiation signal, which Chrome sends otherwise
        if (!chart) {
            QVERIFY(offered != chrome);
            return;
        }
        QCOMPARE(offered, chrome);
        QCOMPARE(hello.supportedGroups, (QList<quint16>{0x001d, 0x0017, 0x0018}));
        QCOMPARE(hello.alpn, (QList<QByteArray>{"h2", "http/1.1"}));
    }

    // The parser of the recorder reads a ClientHello cut anywhere as incomplete.
    void clientHelloCutShort()
    {
        // A ClientHello of TLS 1.2 with one cipher suite and an ALPN extension offering "h2".
        const QByteArray alpn = QByteArray::fromHex("0010"
                                                    "0005"
                                                    "0003"
                                                    "026832");
        QByteArray hello = QByteArray::fromHex("0303") + QByteArray(32, 'r') +
                           QByteArray::fromHex("00"
                                               "0002"
                                               "1301"
                                               "0100") +
                           QByteArray::fromHex("0009") + alpn;
        hello = QByteArray::fromHex("01") + QByteArray::fromHex("00") +
                QByteArray::fromHex(QByteArray::number(hello.size(), 16).rightJustified(4, '0')) +
                hello;
        const QByteArray record =
            QByteArray::fromHex("160301") +
            QByteArray::fromHex(QByteArray::number(hello.size(), 16).rightJustified(4, '0')) +
            hello;
        const ClientHelloRecorder::Hello whole = ClientHelloRecorder::parse(record);
        QVERIFY(whole.complete);
        QCOMPARE(whole.cipherSuites, QList<quint16>{0x1301});
        QCOMPARE(whole.alpn, QList<QByteArray>{"h2"});
        QCOMPARE(ClientHelloRecorder::recordSize(record), record.size());
        for (qsizetype n : {qsizetype(0), qsizetype(5), record.size() - 1})
            QVERIFY2(!ClientHelloRecorder::parse(record.left(n)).complete,
                     qPrintable(QString::number(n)));
    }

    // Chart requests carry Chrome's headers in Chrome's order, with the User-Agent set; the
    // encodings offered are only those Qt decodes. Other sources' requests do not.
    void browserHeaders()
    {
        FakeChartService fake;
        FakeChartService::Security sec;
        sec.bars = {{QDate(2024, 1, 2), 10, 11, 9, 10.5, 100}};
        fake.setSecurity("AAPL", sec);
        QuoteServices services = chartAt(fake.baseUrl());
        services.http.userAgent = "Agent/1.0 (test)";
        ChartSource source(services);
        QVERIFY(!source.history("AAPL", QDate(2024, 1, 2), QDate(2024, 1, 2)).failure.failed());
        QCOMPARE(fake.service().heads().size(), 1);
        const QByteArray head = fake.service().heads().first();
        const QList<QByteArray> chrome{
            "sec-ch-ua",      "sec-ch-ua-mobile", "sec-ch-ua-platform", "upgrade-insecure-requests",
            "user-agent",     "accept",           "sec-fetch-site",     "sec-fetch-mode",
            "sec-fetch-user", "sec-fetch-dest",   "accept-language"};
        QList<QByteArray> got = headerNames(head);
        got.removeIf([&](const QByteArray& name) { return !chrome.contains(name); });
        QCOMPARE(got, chrome);
        QCOMPARE(FakeQuoteService::header(head, "User-Agent"), QByteArray("Agent/1.0 (test)"));
        QCOMPARE(headerNames(head).first(), QByteArray("host"));
        QCOMPARE(FakeQuoteService::header(head, "sec-ch-ua-platform"), QByteArray("\"Windows\""));
        QVERIFY(FakeQuoteService::header(head, "Cookie").isEmpty()); // none asked for, none sent

        fake.service().clearRequests();
        httpGet(QUrl(fake.baseUrl() + "/v8/finance/chart/AAPL?period1=0&period2=1&interval=1d"),
                services.http);
        const QByteArray plain = fake.service().heads().value(0);
        QVERIFY(FakeQuoteService::header(plain, "sec-ch-ua").isEmpty());
        // Accept-Encoding is the one Qt offers itself, so Qt decodes whatever it was answered in.
        QVERIFY(!FakeQuoteService::header(head, "Accept-Encoding").isEmpty());
        QCOMPARE(FakeQuoteService::header(head, "Accept-Encoding"),
                 FakeQuoteService::header(plain, "Accept-Encoding"));
    }

    // Asked for a crumb, the run fetches the cookie once, then the crumb, asks again once and
    // keeps both: the next request sends them at once.
    void crumbHandshake()
    {
        FakeChartService fake;
        FakeChartService::Security sec;
        sec.bars = {{QDate(2024, 1, 2), 10, 11, 9, 10.5, 100}};
        fake.setSecurity("AAPL", sec);
        fake.setSecurity("MSFT", sec);
        FakeChartService::CrumbDemand demand;
        demand.on = true;
        fake.demandCrumb(demand);
        ChartSource source(chartAt(fake.baseUrl()));
        const QuoteHistory h = source.history("AAPL", QDate(2024, 1, 2), QDate(2024, 1, 2));
        QVERIFY2(!h.failure.failed(), qPrintable(h.failure.message));
        QCOMPARE(h.records.size(), 1);
        QCOMPARE(paths(fake.service()),
                 (QStringList{"/v8/finance/chart/AAPL", "/cookie", "/v1/test/getcrumb",
                              "/v8/finance/chart/AAPL"}));
        const QList<QByteArray> heads = fake.service().heads();
        QVERIFY(FakeQuoteService::header(heads.at(0), "Cookie").isEmpty());
        QCOMPARE(FakeQuoteService::header(heads.at(2), "Cookie"), demand.cookie);
        QCOMPARE(FakeQuoteService::header(heads.at(3), "Cookie"), demand.cookie);
        // The cookie goes last, after Chrome's headers, as Chrome sends it.
        QCOMPARE(headerNames(heads.at(3)).indexOf("cookie"),
                 headerNames(heads.at(3)).indexOf("accept-language") + 1);

        fake.service().clearRequests();
        QVERIFY(!source.history("MSFT", QDate(2024, 1, 2), QDate(2024, 1, 2)).failure.failed());
        QCOMPARE(paths(fake.service()), QStringList{"/v8/finance/chart/MSFT"});
        QVERIFY(fake.service().requests().first().contains("crumb=Xb1Q.c%2FaZ9k"));
        // The request the engine asks ahead is the one made, crumb and all.
        QVERIFY(source.historyRequest("MSFT", QDate(2024, 1, 2), QDate(2024, 1, 2))
                    .toString(QUrl::FullyEncoded)
                    .endsWith("crumb=Xb1Q.c%2FaZ9k"));
        // The quote of another symbol goes the same way.
        fake.service().clearRequests();
        const CurrentQuoteAnswer q = source.currentQuote("AAPL", QDate(2024, 1, 2));
        QVERIFY(q.quote);
        QCOMPARE(paths(fake.service()), QStringList{"/v8/finance/chart/AAPL"});
        // A request with the crumb that fails never shows it.
        fake.service().setFault(FakeQuoteService::Fault::ServerError);
        const CurrentQuoteAnswer failed = source.currentQuote("IBM", QDate(2024, 1, 2));
        QVERIFY(failed.failure.failed());
        QVERIFY2(failed.description.contains("includePrePost=false)") &&
                     !failed.description.contains("crumb"),
                 qPrintable(failed.description));
    }

    // A crumb the service refuses again, or a crumb answer that is not one, is a failure with
    // its reason after one retry at most; the cookie and crumb never show in it.
    void crumbRefused_data()
    {
        QTest::addColumn<bool>("refuseAlways");
        QTest::addColumn<bool>("setCookie");
        QTest::addColumn<QByteArray>("crumb");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString chart = "/v8/finance/chart/AAPL", cookie = "/cookie",
                      crumb = "/v1/test/getcrumb";
        const QString refused = "the chart service asked for a crumb and refused the one it gave "
                                "(HTTP 401 Invalid Crumb)";
        QTest::newRow("refused again")
            << true << true << QByteArray("Xb1Q.c/aZ9k") << QStringList{chart, cookie, crumb, chart}
            << 401 << refused;
        QTest::newRow("a web page")
            << false << true << QByteArray("<html>Sign-in</html>")
            << QStringList{chart, cookie, crumb} << 0
            << "the chart service's crumb answer is not a crumb (a web page)";
        QTest::newRow("empty") << false << true << QByteArray(" \n")
                               << QStringList{chart, cookie, crumb} << 0
                               << "the chart service's crumb answer is empty";
        QTest::newRow("65 characters")
            << false << true << QByteArray(65, 'c') << QStringList{chart, cookie, crumb} << 0
            << "the chart service's crumb answer is not a crumb (65 characters of text)";
        QTest::newRow("64 characters")
            << false << true << QByteArray(64, 'c') << QStringList{chart, cookie, crumb, chart} << 0
            << QString();
        QTest::newRow("with a space")
            << false << true << QByteArray("Xb1Q c") << QStringList{chart, cookie, crumb} << 0
            << "the chart service's crumb answer is not a crumb (6 "
               "characters of text)";
        QTest::newRow("no cookie")
            << false << false << QByteArray("Xb1Q.c/aZ9k") << QStringList{chart, cookie} << 0
            << "the chart service's cookie address set no cookie";
    }
    void crumbRefused()
    {
        QFETCH(bool, refuseAlways);
        QFETCH(bool, setCookie);
        QFETCH(QByteArray, crumb);
        QFETCH(QStringList, asked);
        QFETCH(int, status);
        QFETCH(QString, message);
        FakeChartService fake;
        FakeChartService::Security sec;
        sec.bars = {{QDate(2024, 1, 2), 10, 11, 9, 10.5, 100}};
        fake.setSecurity("AAPL", sec);
        FakeChartService::CrumbDemand demand;
        demand.on = true;
        demand.refuseAlways = refuseAlways;
        demand.setCookie = setCookie;
        demand.crumbAnswer = crumb;
        fake.demandCrumb(demand);
        ChartSource source(chartAt(fake.baseUrl()));
        const QuoteHistory h = source.history("AAPL", QDate(2024, 1, 2), QDate(2024, 1, 2));
        QCOMPARE(paths(fake.service()), asked);
        if (message.isEmpty()) {
            QVERIFY2(!h.failure.failed(), qPrintable(h.failure.message));
            return;
        }
        QCOMPARE(h.failure.message, message);
        QCOMPARE(h.failure.status, status);
        QCOMPARE(h.failure.kind, status ? FetchFailure::HttpStatus : FetchFailure::BadAnswer);
        QCOMPARE(h.failure.host, QStringLiteral("127.0.0.1"));
        // Once a run: the next security is refused without a second handshake, for the same
        // reason.
        fake.service().clearRequests();
        const QuoteHistory again = source.history("AAPL", QDate(2024, 1, 2), QDate(2024, 1, 2));
        QCOMPARE(again.failure.message, message);
        QCOMPARE(paths(fake.service()), QStringList{asked.first()});
        // The quote of another symbol says the same, without the crumb in its address.
        const CurrentQuoteAnswer q = source.currentQuote("MSFT", QDate(2024, 1, 2));
        QVERIFY(q.failure.failed());
        QVERIFY2(!q.description.contains("crumb=") && !q.description.contains("AQABBK"),
                 qPrintable(q.description));
    }

    // A 401 that does not ask for a crumb is an ordinary refusal: no handshake.
    void unauthorizedWithoutCrumb()
    {
        FakeQuoteService fake;
        fake.setHandler([](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.status = 401;
            r.contentType = "application/json";
            r.body = "{\"finance\":{\"error\":{\"code\":\"Unauthorized\","
                     "\"description\":\"User is unable to access this feature\"}}}";
            return r;
        });
        ChartSource source(chartAt(fake.baseUrl()));
        const QuoteHistory h = source.history("AAPL", QDate(2024, 1, 2), QDate(2024, 1, 2));
        QCOMPARE(fake.requests().size(), 1);
        QCOMPARE(h.failure.kind, FetchFailure::HttpStatus);
        QCOMPARE(h.failure.message, QStringLiteral("HTTP 401 Unauthorized"));
    }

    void currentQuoteWithoutOne()
    {
        TestHome home;
        StockQuote q;
        q.readChartAnswer("NOPE", FakeChartService::notFound(), QDate(2024, 1, 9));
        QCOMPARE(q.quote(), QStringLiteral("0.00"));
        QCOMPARE(q.opening(), QStringLiteral("N/A"));
        // A first day has no close before it: no change.
        FakeChartService::Security s;
        s.bars = {{QDate(2024, 1, 9), 101, 103, 100, 102, 5000}};
        q.readChartAnswer("NEW", FakeChartService::answer("NEW", s, 0, 2000000000),
                          QDate(2024, 1, 9));
        QCOMPARE(q.quote(), QStringLiteral("102.00"));
        QCOMPARE(q.change(), QStringLiteral("N/A"));
        QCOMPARE(q.percentageChange(), QStringLiteral("N/A"));
        QCOMPARE(q.opening(), QStringLiteral("101.00"));
    }
};

QTEST_GUILESS_MAIN(TestChartQuotes)
#include "tst_chartquotes.moc"

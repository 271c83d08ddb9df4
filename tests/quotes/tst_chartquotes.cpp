#include "quotes/ChartQuotes.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace {

qint64 at(const char* isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toSecsSinceEpoch();
}

QByteArray answer(const char* zone, const QList<qint64>& ts, const QByteArray& open, const QByteArray& high,
                  const QByteArray& low, const QByteArray& close, const QByteArray& volume, int hint = 2)
{
    QByteArray t;
    for (qint64 s : ts)
        t += (t.isEmpty() ? "" : ",") + QByteArray::number(s);
    return "{\"chart\":{\"result\":[{\"meta\":{\"currency\":\"USD\",\"exchangeTimezoneName\":\"" + QByteArray(zone) +
           "\",\"priceHint\":" + QByteArray::number(hint) + "},\"timestamp\":[" + t +
           "],\"indicators\":{\"quote\":[{\"open\":[" + open + "],\"high\":[" + high + "],\"low\":[" + low +
           "],\"close\":[" + close + "],\"volume\":[" + volume + "]}]}}],\"error\":null}}";
}

} // namespace

class TestChartQuotes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void request()
    {
        const QUrl u = ChartQuotes::RequestUrl("https://chart.test/", " M&M.NS ", QDate(2024, 1, 1), QDate(2024, 1, 31));
        QCOMPARE(u.toString(QUrl::FullyEncoded),
                 QStringLiteral("https://chart.test/v8/finance/chart/M%26M.NS?period1=1704067200&period2=1706745600"
                                "&interval=1d&events=div%7Csplit&includePrePost=false"));
    }

    // Bars fall on the exchange's calendar day: Sydney's open is the evening before in UTC.
    void exchangeDays()
    {
        QuoteRecordList r;
        QVERIFY(ChartQuotes::ParseAnswer(answer("Australia/Sydney", {at("2024-01-01T23:00:00Z"), at("2024-01-02T23:00:00Z")},
                                                "45.1,45.3", "45.9,45.8", "44.8,45.0", "45.6,45.2", "1000,2000"),
                                         QDate(2024, 1, 31), r));
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].Date, QStringLiteral("2024-01-03")); // newest first
        QCOMPARE(r[1].Date, QStringLiteral("2024-01-02"));
        QVERIFY(ChartQuotes::ParseAnswer(answer("America/New_York", {at("2024-01-02T14:30:00Z")}, "10", "11", "9", "10.5", "5"),
                                         QDate(2024, 1, 31), r));
        QCOMPARE(r[0].Date, QStringLiteral("2024-01-02"));
    }

    void rowsThatNeedCare()
    {
        QuoteRecordList r;
        const QList<qint64> ts{at("2024-01-02T14:30:00Z"), at("2024-01-03T14:30:00Z"), at("2024-01-04T14:30:00Z"),
                               at("2024-01-04T20:00:00Z"), at("2024-01-05T14:30:00Z")};
        QVERIFY(ChartQuotes::ParseAnswer(answer("America/New_York", ts, "185.63999938964844,null,1,2,9",
                                                "186.1,1,1,2,9", "184.2,1,1,2,9", "185.5,1,1.1,2.2,9",
                                                "null,5,6,7,8"),
                                         QDate(2024, 1, 4), r));
        QCOMPARE(r.size(), 2); // the null row skipped, the day after the end dropped
        QCOMPARE(r[0].Date, QStringLiteral("2024-01-04"));
        QCOMPARE(r[0].Close, 2.2); // the later of the day's two bars
        QCOMPARE(r[0].Volume, 7LL);
        QCOMPARE(r[1].Open, 185.64); // rounded to the price hint
        QCOMPARE(r[1].Volume, 0LL);  // no volume given
    }

    void errorsAndJunk_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << QByteArray("{\"chart\":{\"result\":null,\"error\":{\"code\":\"Not Found\","
                                                 "\"description\":\"No data found, symbol may be delisted\"}}}");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html>busy</html>");
        QTest::newRow("no bars") << answer("UTC", {}, "", "", "", "", "");
        QTest::newRow("all null") << answer("UTC", {at("2024-01-02T00:00:00Z")}, "null", "null", "null", "null", "null");
    }
    void errorsAndJunk()
    {
        QFETCH(QByteArray, body);
        QuoteRecordList r{QuoteRecord{"1999-01-01", 1, 1, 1, 1, 1}};
        QString why;
        QVERIFY(!ChartQuotes::ParseAnswer(body, QDate(2024, 1, 31), r, &why));
        QVERIFY(r.isEmpty());
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChartQuotes)
#include "tst_chartquotes.moc"

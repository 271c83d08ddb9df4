#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "quotes/HttpClient.h"
#include "quotes/clsDailyQuotes.h"
#include "quotes/clsStockQuote.h"
#include "support/FakeQuoteService.h"
#include "support/TestHome.h"

#include <QTcpServer>
#include <QTest>

using Row = FakeQuoteService::DailyRow;

class TestQuotes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeQuoteService> m_service;

    clsDailyQuotes daily() const
    {
        clsDailyQuotes q;
        q.baseUrl = m_service->baseUrl();
        return q;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        SettingsStore::Save("Tarnwick", "Services", "Source", "classic");
        m_service = std::make_unique<FakeQuoteService>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetShared();
    }
    void cleanup()
    {
        m_service.reset();
        m_home.reset();
    }

    void historyRequest_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("requestLine");
        QTest::newRow("trimmed, zero-based months")
            << " XYZ " << QDate(2010, 1, 5) << QDate(2010, 3, 4)
            << "GET /table.csv?s=XYZ&d=2&e=4&f=2010&a=0&b=5&c=2010&ignore=.csv HTTP/1.1";
        QTest::newRow("across a year end")
            << "IBM" << QDate(2009, 12, 31) << QDate(2010, 1, 1)
            << "GET /table.csv?s=IBM&d=0&e=1&f=2010&a=11&b=31&c=2009&ignore=.csv HTTP/1.1";
        QTest::newRow("ampersand") << "M&M.NS" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
                                   << "GET /table.csv?s=M%26M.NS&d=0&e=2&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1";
        QTest::newRow("caret") << "^GSPC" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
                               << "GET /table.csv?s=%5EGSPC&d=0&e=2&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1";
        QTest::newRow("space, dash, equals") << "BRK B-=X" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
                                             << "GET /table.csv?s=BRK%20B-%3DX&d=0&e=2&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1";
    }
    void historyRequest()
    {
        QFETCH(QString, symbol);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, requestLine);
        m_service->setHistory(symbol.trimmed(), FakeQuoteService::generateDays(first, last));
        clsDailyQuotes q = daily();
        q.DownloadDailyQuotes(symbol, first, last);
        QCOMPARE(m_service->requests(), QStringList{requestLine});
    }

    void historyAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        const QByteArray header = "Date,Open,High,Low,Close,Volume,Adj Close";
        const QByteArray row1 = "2024-01-03,10.5,11.25,10,11,1234567,11";
        const QByteArray row2 = "2024-01-02,10,10.75,9.5,10.5,7654321,10.5";
        QTest::newRow("two rows") << header + "\n" + row1 + "\n" + row2 + "\n" << 0 << 2;
        QTest::newRow("header only") << header + "\n" << 2 << 0;
        QTest::newRow("one row") << header + "\n" + row1 + "\n" << 0 << 1;
        QTest::newRow("no final line feed") << header + "\n" + row1 + "\n" + row2 << 0 << 2;
        QTest::newRow("CR LF") << header + "\r\n" + row1 + "\r\n" + row2 + "\r\n" << 0 << 2;
        QTest::newRow("index volume above 2^31")
            << header + "\n2024-01-02,4700,4750,4690,4742,5123456789,4742\n" << 0 << 1;
        QTest::newRow("12 to 14 fields") << header + "\n2024-01-02,1,2,3,4" << 2 << 0;
        QTest::newRow("price not a number") << header + "\n" + row1 + "\n2024-01-02,x,2,3,4,5,6\n" << 2 << 0;
        QTest::newRow("volume not a whole number") << header + "\n2024-01-02,1,2,3,4,5.5,6\n" << 2 << 0;
        QTest::newRow("html page") << QByteArray("<html>\n<body>Sorry, the page is gone.</body>\n</html>\n") << 2 << 0;
        QTest::newRow("empty body") << QByteArray() << 2 << 0;
    }
    void historyAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, rows);
        m_service->setHandler([body](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.body = body;
            return r;
        });
        Shared().QuoteRecords = {QuoteRecord{"1999-01-01", 1, 1, 1, 1, 1}}; // from an earlier call
        clsDailyQuotes q = daily();
        q.DownloadDailyQuotes("IBM", QDate(2024, 1, 1), QDate(2024, 1, 3));
        QCOMPARE(int(q.DownloadStatus), status);
        QCOMPARE(Shared().QuoteRecords.size(), rows);
        if (rows > 0) {
            const QuoteRecord& r = Shared().QuoteRecords.first();
            QVERIFY(r.Date.startsWith("2024-01-0"));
            QVERIFY(r.Close > 0);
            QVERIFY(r.Volume > 0);
        }
    }

    void historyRowsAsServed()
    {
        const QList<Row> days = FakeQuoteService::generateDays(QDate(2024, 1, 1), QDate(2024, 1, 31));
        m_service->setHistory("TCS.NS", days);
        clsDailyQuotes q = daily();
        q.DownloadDailyQuotes("TCS.NS", QDate(2024, 1, 1), QDate(2024, 1, 31));
        QCOMPARE(int(q.DownloadStatus), 0);
        const QuoteRecordList& got = Shared().QuoteRecords;
        QCOMPARE(got.size(), days.size());
        // Newest first, as the service writes them; text kept as written.
        QCOMPARE(got.first().Date, days.last().date.toString(Qt::ISODate));
        QCOMPARE(got.last().Date, days.first().date.toString(Qt::ISODate));
        QCOMPARE(got.last().Close, days.first().close);
        QCOMPARE(got.last().Volume, days.first().volume);

        // A later, shorter answer replaces the list whole; a failed one leaves it empty.
        q.DownloadDailyQuotes("TCS.NS", QDate(2024, 1, 29), QDate(2024, 1, 31));
        QCOMPARE(got.size(), 3);
        q.DownloadDailyQuotes("UNKNOWN", QDate(2024, 1, 1), QDate(2024, 1, 31));
        QCOMPARE(int(q.DownloadStatus), 2);
        QVERIFY(got.isEmpty());
    }

    void httpFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << "refused" << "refused";
        QTest::newRow("server error") << "500" << "HTTP 500";
        QTest::newRow("not found") << "404" << "HTTP 404";
        QTest::newRow("dropped") << "drop" << "closed";
        QTest::newRow("slow") << "slow" << "No answer within 1 seconds";
        QTest::newRow("too large") << "large" << "larger than 1 MiB";
        QTest::newRow("not http") << "ftp" << "Not an http";
        QTest::newRow("unknown host") << "host" << "not found";
    }
    void httpFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        SettingsStore::Save("Tarnwick", "Network", "TimeoutSeconds", "1");
        SettingsStore::Save("Tarnwick", "Network", "MaxAnswerMiB", "1");
        QString base = m_service->baseUrl();
        if (kind == "refused") {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        } else if (kind == "ftp") {
            base = "ftp://127.0.0.1";
        } else if (kind == "host") {
            base = "http://no-such-host.invalid";
        }
        m_service->setHandler([kind](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.body = "Date,Open,High,Low,Close,Volume,Adj Close\n2024-01-02,1,2,3,4,5,6\n";
            if (kind == "500")
                r.status = 500;
            else if (kind == "404")
                r.status = 404;
            else if (kind == "drop")
                r.drop = true;
            else if (kind == "slow")
                r.delayMs = 3000;
            else if (kind == "large")
                r.body = QByteArray(2 * 1024 * 1024, 'x');
            return r;
        });
        try {
            HttpGet(QUrl(base + "/table.csv?s=IBM"));
            QFAIL("no failure");
        } catch (const HttpError& e) {
            QVERIFY2(e.description().contains(message, Qt::CaseInsensitive), qPrintable(e.description()));
        }
        // The daily client reports the same failures as "no data".
        clsDailyQuotes q;
        q.baseUrl = base;
        q.DownloadDailyQuotes("IBM", QDate(2024, 1, 1), QDate(2024, 1, 3));
        QCOMPARE(int(q.DownloadStatus), 2);
        QVERIFY(Shared().QuoteRecords.isEmpty());
    }

    void followsRedirects()
    {
        m_service->setHandler([this](const QString& path, const QUrlQuery&) {
            FakeQuoteService::Response r;
            if (path == "/old") {
                r.status = 302;
                r.location = (m_service->baseUrl() + "/new").toLatin1();
            } else {
                r.body = "moved here";
            }
            return r;
        });
        QCOMPARE(HttpGet(QUrl(m_service->baseUrl() + "/old")), QStringLiteral("moved here"));
        QCOMPARE(m_service->requests().size(), 2);
    }

    void currentQuoteStartsEmpty()
    {
        clsStockQuote q;
        QCOMPARE(q.Symbol(), QString());
        QCOMPARE(q.Quote(), QStringLiteral("0.00"));
        for (const QString& v : {q.LastTradeDate(), q.LastTradeTime(), q.Change(), q.PercentageChange(),
                                 q.Opening(), q.DayHigh(), q.DayLow(), q.Bid(), q.Ask(), q.Volume()})
            QCOMPARE(v, QStringLiteral("N/A"));
        QCOMPARE(clsStockQuote::CountSeparators("", ","), -1);
        QCOMPARE(clsStockQuote::CountSeparators("a,b", ""), 0);
        QCOMPARE(clsStockQuote::CountSeparators("a,b,,c", ","), 3);
    }

    void currentQuoteAnswers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("expected"); // all twelve, or empty for the reset values
        QTest::newRow("full answer")
            << QByteArray("\"IBM\",183.25,\"1/5/2024\",\"4:00pm\",+1.25,\"+0.69%\",182.10,184.00,181.50,183.20,183.30,1000000\r\n")
            << QStringList{"IBM", "183.25", "1/5/2024", "4:00pm", "+1.25", "+0.69%", "182.10", "184.00", "181.50", "183.20", "183.30", "1,000,000"};
        QTest::newRow("index volume")
            << QByteArray("\"^GSPC\",4742.83,\"1/5/2024\",\"4:00pm\",+8.0,\"+0.2%\",4730.0,4750.0,4720.0,N/A,N/A,5123456789\n")
            << QStringList{"^GSPC", "4742.83", "1/5/2024", "4:00pm", "+8.0", "+0.2%", "4730.0", "4750.0", "4720.0", "N/A", "N/A", "5,123,456,789"};
        QTest::newRow("missing values")
            << QByteArray("\"XYZ\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n")
            << QStringList{"XYZ", "0.00", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"};
        QTest::newRow("ten commas: reset") << QByteArray("\"IBM\",1,2,3,4,5,6,7,8,9,10\n") << QStringList{};
        QTest::newRow("error text: reset") << QByteArray("Missing Symbols List.\n") << QStringList{};
    }
    void currentQuoteAnswers()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, expected);
        m_service->setQuote("IBM", line);
        clsStockQuote q;
        q.baseUrl = m_service->baseUrl();
        q.setSymbol("IBM");
        const QStringList got{q.Symbol(), q.Quote(), q.LastTradeDate(), q.LastTradeTime(), q.Change(),
                              q.PercentageChange(), q.Opening(), q.DayHigh(), q.DayLow(), q.Bid(), q.Ask(), q.Volume()};
        if (expected.isEmpty())
            expected = QStringList{"IBM", "0.00", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"};
        QCOMPARE(got, expected);
        QCOMPARE(m_service->requests(), QStringList{"GET /d/quotes.csv?s=IBM&f=sl1d1t1c1p2ohgbav&e=.csv HTTP/1.1"});
        // What the engine does with the volume text.
        if (q.Volume() != "N/A")
            QVERIFY(QLocale().toDouble(q.Volume()) > 0);
    }

    void currentQuoteFailureKeepsValues()
    {
        m_service->setQuote("M&M.NS", "\"M&M.NS\",1650.5,\"1/5/2024\",\"3:30pm\",+5,\"+0.3%\",1640,1660,1635,N/A,N/A,123456\n");
        clsStockQuote q;
        q.baseUrl = m_service->baseUrl();
        q.setSymbol("M&M.NS");
        QCOMPARE(m_service->requests().last(), QStringLiteral("GET /d/quotes.csv?s=M%26M.NS&f=sl1d1t1c1p2ohgbav&e=.csv HTTP/1.1"));
        QCOMPARE(q.Opening(), QStringLiteral("1640"));
        m_service->setHandler([](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.drop = true;
            return r;
        });
        QVERIFY_THROWS_EXCEPTION(HttpError, q.setSymbol("OTHER"));
        QCOMPARE(q.Symbol(), QStringLiteral("OTHER"));
        QCOMPARE(q.Opening(), QStringLiteral("1640")); // the previous answer's values stay
        QCOMPARE(q.Volume(), QStringLiteral("123,456"));
    }
};

QTEST_GUILESS_MAIN(TestQuotes)
#include "tst_quotes.moc"

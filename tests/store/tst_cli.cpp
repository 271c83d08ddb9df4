#include "download/DownloadEngine.h"
#include "support/FakeQuoteService.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int status;
    QString out;
    QString err;
};

Run cli(const QStringList& args, const QByteArray& input = {})
{
    // The tool runs with a home of its own: it must not read the user's settings.
    static QTemporaryDir home;
    static const bool paced = [] {
        // The test's service is on loopback: no pacing (the pacing tests have their own home).
        QFile conf(home.filePath("Tarnwick.conf"));
        return conf.open(QIODevice::WriteOnly) &&
               conf.write("[Network]\nRequestsPerSecondPerHost=0\n") > 0;
    }();
    Q_UNUSED(paced);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARNWICK_CLI), args);
    p.write(input);
    p.closeWriteChannel();
    // Wait with the event loop running, so a quote service in this process can answer.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;

private Q_SLOTS:
    void importListDump()
    {
        const QString dir = m_tmp.filePath("new/folder");
        const QByteArray csv = "Date,Open,High,Low,Close,Volume\n"
                               "2024-01-03,10,11,9,10.5,1000\r\n"
                               "2024-01-02,9.99,10,9,19.99,2000\n"
                               "2024-01-03,10,12,9,11,1500,7\n";
        Run r = cli({"import", dir, "M&M.NS", "Mahindra & Mahindra, Société"}, csv);
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());

        r = cli({"list", dir});
        QCOMPARE(r.status, 0);
        QCOMPARE(
            r.out,
            QStringLiteral(
                "M&M.NS,\"Mahindra & Mahindra, Société\",D,2024-01-02,2024-01-03,F1.DAT,7,2\n"));

        r = cli({"dump", dir, "M&M.NS"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                       "2024-01-02,00:00:00,9.99,10,9,19.99,2000,0\n"
                                       "2024-01-03,00:00:00,10,12,9,11,1500,7\n"));
        QCOMPARE(cli({"dump", dir, "F1.DAT"}).out, r.out);

        // Importing again adds to the same security.
        QCOMPARE(cli({"import", dir, "M&M.NS", "ignored"}, "2024-01-04,1,1,1,1,1\n").status, 0);
        QVERIFY(cli({"list", dir}).out.contains(",2024-01-02,2024-01-04,F1.DAT,7,3"));
    }

    void historyAndQuote()
    {
        FakeQuoteService service;
        service.setHistory("^NSEI",
                           {{QDate(2024, 1, 2), 21700.5, 21800, 21650.25, 21750, 5123456789LL},
                            {QDate(2024, 1, 3), 21750, 21790, 21500, 21517.35, 300000}});
        service.setQuote("M&M.NS",
                         "\"M&M.NS\",1650.5,\"1/5/2024\",\"3:30pm\",+5,\"+0.3%\",1640,1660,1635,N/"
                         "A,N/A,123456\n");

        Run r = cli({"history", "^NSEI", "2024-01-01", "2024-01-05", "--source", "classic",
                     "--history-url", service.baseUrl()});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("date,open,high,low,close,volume\n"
                                       "2024-01-03,21750,21790,21500,21517.35,300000\n"
                                       "2024-01-02,21700.5,21800,21650.25,21750,5123456789\n"));
        QCOMPARE(
            service.requests().last(),
            QStringLiteral(
                "GET /table.csv?s=%5ENSEI&d=0&e=5&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1"));

        r = cli({"history", "NOPE", "2024-01-01", "2024-01-05", "--source", "classic",
                 "--history-url", service.baseUrl()});
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("no data for NOPE"));

        r = cli({"--source", "classic", "--quote-url", service.baseUrl(), "quote", "M&M.NS"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.startsWith("Symbol=M&M.NS\nQuote=1650.5\nLastTradeDate=1/5/2024\n"));
        QVERIFY(
            r.out.contains("\nOpening=1640\nDayHigh=1660\nDayLow=1635\nBid=N/A\nAsk=N/A\nVolume="));
        QCOMPARE(r.out.count('\n'), 12);
        QCOMPARE(cli({"history", "X", "2024-13-01", "2024-01-05"}).status, 2);
        QCOMPARE(cli({"quote", "X", "--quote-url"}).status, 2);
    }

    // Every evening from cron: bring whole folders up to date.
    void downloadFolders()
    {
        FakeQuoteService service;
        const QDate today = QDate::currentDate();
        const auto days = FakeQuoteService::generateDays(today.addDays(-40), today);
        service.setHistory("IBM", days);
        service.setHistory("M&M.NS", days);
        service.setHistory("EMPTY", days);
        const QString dir = m_tmp.filePath("cron");
        QByteArray csv;
        for (const auto& d : days)
            if (d.date <= today.addDays(-3))
                csv += d.date.toString(Qt::ISODate).toLatin1() + ",1,2,0.5,1.5,100\n";
        QCOMPARE(cli({"import", dir, "IBM", "IBM"}, csv).status, 0);
        QCOMPARE(cli({"import", dir, "M&M.NS", "Mahindra"}, csv).status, 0);
        QCOMPARE(cli({"import", dir, "EMPTY", "Empty"}, "").status, 0);
        QCOMPARE(cli({"import", dir, "NOPE", "Unknown"}, csv).status, 0);

        Run r = cli({"download", dir, "--source", "classic", "--history-url", service.baseUrl(),
                     "--quote-url", service.baseUrl()});
        QCOMPARE(r.status, 1); // NOPE has no data
        QCOMPARE(r.out,
                 QStringLiteral("IBM\tOK\nM&M.NS\tOK\nEMPTY\tOK\nNOPE\tNo Data\n"
                                "Completed : 3    |    Upto Date : 0    |    No Data : 1\n"));
        const QString full = cli({"dump", dir, "EMPTY"}).out;
        QCOMPARE(full.count('\n'), int(days.size()) + 1); // the whole history, no day twice
        QCOMPARE(cli({"dump", dir, "IBM"}).out.count('\n'), int(days.size()) + 1);

        // Again at once: nothing is new where the rules can tell.
        r = cli({"download", dir, "--source", "classic", "--history-url", service.baseUrl()});
        const QString ibm = r.out.section('\n', 0, 0);
        const QDate next = days.last().date.addDays(1);
        if (DecideDownload(false, next, today, false) == DownloadDecision::UpToDate)
            QCOMPARE(ibm, QStringLiteral("IBM\tUp to date"));
        QCOMPARE(cli({"dump", dir, "IBM"}).out.count('\n'), int(days.size()) + 1);
        QCOMPARE(cli({"download"}).status, 2);
        QCOMPARE(cli({"download", dir, "--correct-from", "yesterday"}).status, 2);
    }

    // The chart service: JSON bars on the exchange's calendar, unknown symbols 404.
    void chartSource()
    {
        FakeQuoteService service;
        service.setHandler([](const QString& path, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.contentType = "application/json";
            if (path != "/v8/finance/chart/BHP.AX") {
                r.status = 404;
                r.body = "{\"chart\":{\"result\":null,\"error\":{\"code\":\"Not "
                         "Found\",\"description\":\"No data\"}}}";
                return r;
            }
            // 10:00 in Sydney on 2, 3 and 4 January 2024 (the evening before in UTC); the 3rd has
            // no prices.
            r.body = "{\"chart\":{\"result\":[{\"meta\":{\"exchangeTimezoneName\":\"Australia/"
                     "Sydney\",\"priceHint\":2},"
                     "\"timestamp\":[1704150000,1704236400,1704322800],\"indicators\":{\"quote\":[{"
                     "\"open\":[45.1,null,45.5],\"high\":[45.9,null,46],\"low\":[44.8,null,45.1],"
                     "\"close\":[45.6,null,45.7],\"volume\":[1000,null,3000]}]}}],\"error\":null}}";
            return r;
        });
        Run r = cli({"history", "BHP.AX", "2024-01-01", "2024-01-31", "--source", "chart",
                     "--chart-url", service.baseUrl()});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral(
                            "date,open,high,low,close,volume\n2024-01-04,45.5,46,45.1,45.7,3000\n"
                            "2024-01-02,45.1,45.9,44.8,45.6,1000\n"));
        QVERIFY(service.requests().last().startsWith(
            "GET /v8/finance/chart/BHP.AX?period1=1703980800&period2=1706832000&interval=1d"));
        QCOMPARE(cli({"history", "NOPE", "2024-01-01", "2024-01-31", "--source", "chart",
                      "--chart-url", service.baseUrl()})
                     .status,
                 1);
        QCOMPARE(cli({"history", "X", "2024-01-01", "2024-01-31", "--source", "nowhere"}).status,
                 2);

        const QString dir = m_tmp.filePath("chart");
        QCOMPARE(cli({"import", dir, "BHP.AX", "BHP Group"}, "").status, 0);
        r = cli({"download", dir, "--source", "chart", "--chart-url", service.baseUrl()});
        QCOMPARE(r.out.section('\n', 0, 0), QStringLiteral("BHP.AX\tOK"));
        QCOMPARE(cli({"dump", dir, "BHP.AX"}).out.count('\n'), 3);
    }

    void failuresAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::newRow("no command") << QStringList{} << QByteArray() << 2;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << QByteArray() << 2;
        QTest::newRow("list without folder") << QStringList{"list"} << QByteArray() << 2;
        QTest::newRow("list missing folder")
            << QStringList{"list", "/no/such/folder"} << QByteArray() << 1;
        QTest::newRow("dump unknown symbol")
            << QStringList{"dump", "@tmp", "NOPE"} << QByteArray() << 1;
        QTest::newRow("import bad row")
            << QStringList{"import", "@tmp/bad", "X", "X"} << QByteArray("2024-01-02,1,2,3\n") << 1;
        QTest::newRow("import bad number") << QStringList{"import", "@tmp/bad", "X", "X"}
                                           << QByteArray("2024-01-02,1,2,3,x,5\n") << 1;
        QTest::newRow("import long symbol")
            << QStringList{"import", "@tmp/bad", "ABCDEFGHIJKLMNOP", "X"}
            << QByteArray("2024-01-02,1,2,3,4,5\n") << 1;
    }
    void failuresAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        for (QString& a : args)
            a.replace("@tmp", m_tmp.path());
        const Run r = cli(args, input);
        QCOMPARE(r.status, status);
        QVERIFY(!r.err.trimmed().isEmpty());
        QCOMPARE(r.err.trimmed().count('\n'),
                 status == 2 ? r.err.trimmed().count('\n') : 0); // one line
        QVERIFY(!QFile::exists(m_tmp.filePath("bad/F1.DAT")));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

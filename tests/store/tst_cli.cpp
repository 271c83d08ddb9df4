// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/DownloadEngine.h"
#include "support/DoctorFixture.h"
#include "support/FakeChartService.h"
#include "support/FakeQuoteService.h"
#include "support/RunProgram.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Run = ProgramRun;

// The tool's own home: it must not read the user's settings. `settings` are lines added to its
// [Network] section for this call.
QTemporaryDir& home()
{
    static QTemporaryDir dir;
    return dir;
}

QProcessEnvironment cliEnvironment(const QByteArray& settings)
{
    {
        // The test's service is on loopback: no pacing (the pacing tests have their own home).
        QFile conf(home().filePath("Tarnwick.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            conf.write("[Network]\nRequestsPerSecondPerHost=0\n" + settings) < 0)
            qFatal("cannot write the settings");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_HOME"), home().path());
    // Retry waits and pauses pass a thousand times faster.
    env.insert(QStringLiteral("TARNWICK_TEST_TIME_SCALE"), QStringLiteral("0.001"));
    return env;
}

Run cli(const QStringList& args, const QByteArray& input = {}, const QByteArray& settings = {})
{
    return runProgram(QStringLiteral(TARNWICK_CLI), args, input, {}, cliEnvironment(settings));
}

// A run whose process the test sets up first (where its output goes, what it inherits), with the
// event loop going so that a fake service in the test answers.
Run cliWith(const QStringList& args, const std::function<void(QProcess&)>& setUp,
            const QByteArray& input = {})
{
    QProcess p;
    p.setProcessEnvironment(cliEnvironment({}));
    setUp(p);
    p.start(QStringLiteral(TARNWICK_CLI), args);
    p.write(input);
    p.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// `count` days up to `last`, as the fake services serve them.
QList<FakeQuoteService::DailyRow> daysUpTo(const QDate& last, int count)
{
    QList<FakeQuoteService::DailyRow> days;
    for (int i = count - 1; i >= 0; --i) {
        const double c = 20 + i * 0.5;
        days.append({last.addDays(-i), c, c + 1, c - 1, c, 1000 + i});
    }
    return days;
}

// Cuts a security's data file to its first `kept` records, as some programs leave a folder: the
// index still names the later last date.
void keepFirstRecords(const QString& dataFile, int kept)
{
    QFile f(dataFile);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const int count = kept + 1; // the header counts itself
    QVERIFY(f.seek(2));
    const char bytes[2] = {char(count & 0xff), char(count >> 8)};
    QVERIFY(f.write(bytes, 2) == 2);
    QVERIFY(f.resize(qint64(count) * 28));
}

// The request lines a dry run's addresses stand for.
QStringList requestLines(const QString& dryRun)
{
    QStringList lines;
    for (const QString& line : dryRun.split(u'\n', Qt::SkipEmptyParts))
        for (const QString& field : line.split(u'\t').mid(2)) {
            const QUrl url(field);
            lines << QStringLiteral("GET %1 HTTP/1.1")
                         .arg(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                           QUrl::FullyEncoded));
        }
    return lines;
}

// A port nothing listens on: bound by the test, then closed.
QString closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    return url;
}

// Every file of a folder with its bytes, hidden ones (the lock, the journal) too.
QMap<QString, QByteArray> allFolderBytes(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), file.readAll());
    }
    return files;
}

// A chart service's search and Tiingo's on one fake: the chart service knows `chart` (symbol ->
// name), Tiingo `tiingo`; `wrongShape` answers every search with JSON of another shape.
struct FakeSearch
{
    FakeQuoteService service;
    QHash<QString, QString> chart, tiingo;
    bool wrongShape = false;

    FakeSearch()
    {
        service.setHandler([this](const QString& path, const QUrlQuery& query) {
            FakeQuoteService::Response r;
            r.contentType = "application/json";
            if (wrongShape) {
                r.body = R"({"quotes":{"symbol":"X"}})";
                return r;
            }
            const bool isChart = path == u"/v1/finance/search";
            const QString text =
                query.queryItemValue(isChart ? "q" : "query", QUrl::FullyDecoded).toUpper();
            QJsonArray found;
            for (const auto& [symbol, name] : (isChart ? chart : tiingo).asKeyValueRange())
                if (symbol.toUpper().startsWith(text) || name.toUpper().contains(text))
                    found.append(isChart ? QJsonObject{{"symbol", symbol},
                                                       {"longname", name},
                                                       {"exchDisp", "NASDAQ"},
                                                       {"typeDisp", "Equity"}}
                                         : QJsonObject{{"ticker", symbol.toLower()},
                                                       {"name", name},
                                                       {"assetType", "Stock"},
                                                       {"countryCode", "US"}});
            r.body = isChart ? QJsonDocument(QJsonObject{{"quotes", found}}).toJson()
                             : QJsonDocument(found).toJson();
            return r;
        });
    }
    QByteArray settings(bool token = true) const
    {
        return "[Services]\nChartQuoteUrl=" + service.baseUrl().toLatin1() +
               "\nTiingoUrl=" + service.baseUrl().toLatin1() +
               (token ? "\nTiingoToken=tok-1\n" : "\n");
    }
};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;

private Q_SLOTS:
    // 300 listed, 10 nobody knows: the 290 are created in one change, the 10 named; a second
    // run skips what is there.
    void createFromList()
    {
        FakeSearch search;
        QByteArray list = "# my holdings\n\n";
        QStringList unknown;
        for (int i = 1; i <= 300; ++i) {
            const QString symbol = QStringLiteral("S%1.AX").arg(i, 3, 10, QChar(u'0'));
            list += symbol.toLatin1() + (i % 50 == 0 ? "  # a comment\n" : "\n");
            if (i % 30 == 0)
                unknown << symbol;
            else
                search.chart.insert(symbol, QStringLiteral("Company %1 Ltd").arg(i));
        }
        list += "S001.AX\n"; // twice counts once
        QTemporaryDir tmp;
        const QString file = tmp.filePath("list.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(list) == list.size());
        f.close();
        const QString dir = tmp.filePath("data");
        Run r = cli({"create", dir, "--from", file}, {}, search.settings(false));
        QCOMPARE(r.status, 3);
        QVERIFY2(r.out.endsWith("290 created, 0 already in the folder, 10 not found\n"),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains("not found, not created: " + unknown.join(", ") + '\n'),
                 qPrintable(r.err));
        const Run listed = cli({"list", dir});
        QCOMPARE(listed.out.count(u'\n'), 290);
        QVERIFY(listed.out.contains("S001.AX,Company 1 Ltd,D,"));
        for (const QString& u : unknown)
            QVERIFY(!listed.out.contains(u + ','));
        // Past the 255 of MASTER: XMASTER holds the rest.
        QVERIFY(listed.out.contains(".MWD,"));

        // Again: the 290 are there, the 10 still unknown, nothing changes.
        const QMap<QString, QByteArray> before = allFolderBytes(dir);
        r = cli({"create", dir, "--from", file}, {}, search.settings(false));
        QCOMPARE(r.status, 3);
        QVERIFY(r.out.endsWith("0 created, 290 already in the folder, 10 not found\n"));
        QCOMPARE(allFolderBytes(dir), before);
    }

    void createFromListForms_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // the list command's symbols and names, or the error
        QTest::newRow("csv with names") << QByteArray("Name;Symbol\n\"Alpha; Inc\";AAA\nBeta;BBB\n")
                                        << 0 << "AAA,Alpha; Inc|BBB,Beta|";
        QTest::newRow("csv, a name missing")
            << QByteArray("Symbol,Name\nAAA,Alpha\nZZZ,\n") << 3 << "AAA,Alpha|";
        QTest::newRow("csv row without a symbol") << QByteArray("Symbol,Name\nAAA,Alpha\n,Beta\n")
                                                  << 1 << "line 3: no symbol in the Symbol column";
        QTest::newRow("two words without a header")
            << QByteArray("AAA\nBBB Beta\n") << 1 << "line 2: 'BBB Beta' is not one symbol";
        QTest::newRow("only comments") << QByteArray("# nothing\n\n") << 0 << "";
    }
    void createFromListForms()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, status);
        QFETCH(QString, out);
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("data");
        const Run r = cli({"create", dir, "--from", "-", "--offline"}, list);
        QCOMPARE(r.status, status);
        if (status == 1) {
            QVERIFY2(r.err.contains("nothing was created: " + out), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(dir + "/MASTER"));
            return;
        }
        QString got;
        for (const QString& line : cli({"list", dir}).out.split(u'\n', Qt::SkipEmptyParts))
            got += line.section(u',', 0, 1).remove(u'"') + u'|';
        QCOMPARE(got, out);
    }

    // Local, chart and Tiingo merged, each row saying where it came from; the text encoded.
    void searchOnline()
    {
        FakeSearch search;
        search.chart.insert("ZEB.AX", "Zebra Holdings Limited");
        search.chart.insert("BHP.AX", "BHP Group Limited");
        search.chart.insert("AT&T", "AT&T Inc");
        search.tiingo.insert("ZEB", "Zebra Corp");
        search.tiingo.insert("ZEB.AX", "duplicate");
        Run r = cli({"search", "zeb"}, {}, search.settings());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("ZEB.AX\tZebra Holdings Limited\tNASDAQ\tEquity\tchart\n"
                                       "ZEB\tZebra Corp\tUS\tStock\ttiingo\n"));
        // The local symbol data first; what a service finds again is not listed twice.
        r = cli({"search", "bhp"}, {}, search.settings());
        QCOMPARE(r.status, 0);
        // (A field the local data lacks is filled from the service.)
        QCOMPARE(r.out, QStringLiteral("BHP\tBHP Group Ltd ADR\tNYSE\t\tlocal\n"
                                       "BHP.AX\tBHP Group\tASX\tEquity\tlocal\n"));

        search.service.clearRequests();
        r = cli({"search", "AT&T Inc"}, {}, search.settings(false));
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("T\tAT&T Inc.\tNYSE\t\tlocal\n"
                                       "AT&T\tAT&T Inc\tNASDAQ\tEquity\tchart\n"));
        QCOMPARE(search.service.requests(),
                 QStringList{"GET /v1/finance/search?q=AT%26T%20Inc&quotesCount=20&newsCount=0 "
                             "HTTP/1.1"});
    }

    void searchWithoutAnswers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("wrongShape");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("note");
        QTest::newRow("wrong shape") << QStringList{"search", "bhp"} << true << false
                                     << "note: chart: the answer holds no list of quotes";
        QTest::newRow("unreachable")
            << QStringList{"search", "bhp"} << false << true << "note: chart: Connection refused";
        QTest::newRow("offline") << QStringList{"search", "bhp", "--offline"} << false << false
                                 << "note: offline, the local symbol data only";
    }
    // The local matches stand, with a note; nothing crashes.
    void searchWithoutAnswers()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, wrongShape);
        QFETCH(bool, closed);
        QFETCH(QString, note);
        FakeSearch search;
        search.chart.insert("BHPX", "never asked");
        search.wrongShape = wrongShape;
        const QByteArray settings =
            closed ? "[Services]\nChartQuoteUrl=" + closedPort().toLatin1() + '\n'
                   : search.settings(false);
        const Run r = cli(args, {}, settings);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains(note), qPrintable(r.err));
        QVERIFY(!r.out.contains("never asked"));
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.endsWith("\tlocal"), qPrintable(r.out));
        QVERIFY(!r.out.isEmpty());
        if (args.contains("--offline"))
            QVERIFY(search.service.requests().isEmpty());
    }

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

    // check --data: a line per finding (or JSON), exit 6 with findings, 0 without, 1 for a
    // symbol not in the folder, 5 for a folder that cannot be read.
    void checkData()
    {
        const QString dir = m_tmp.filePath("doctor");
        const QStringList expected = writeDoctorFixture(dir);
        Run r = cli({"check", "--data", dir});
        QCOMPARE(r.status, 6);
        QCOMPARE(r.out, expected.join(u'\n') + u'\n');
        QCOMPARE(r.err, QStringLiteral("%1: 13 securities checked, 7 findings\n").arg(dir));

        r = cli({"check", "--data", dir, "--json", "split", "QUIET"});
        QCOMPARE(r.status, 6);
        const QJsonArray json = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(json.size(), 1);
        QCOMPARE(json[0].toObject(), QJsonObject({{"symbol", "SPLIT"},
                                                  {"date", expected[3].section(u',', 1, 1)},
                                                  {"kind", "split"},
                                                  {"detail", expected[3].section(u',', 3)}}));
        r = cli({"check", "--data", dir, "--json", "UNIT"});
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array()[0].toObject()["end"].toString(),
                 expected[2].section(u',', 2, 2));

        r = cli({"check", "--data", dir, "QUIET", "CRASH", "PENNY", "THIN", "ADJUSTED", "LATE"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QStringLiteral("%1: 6 securities checked, no findings\n").arg(dir));
        QCOMPARE(cli({"check", "--data", dir, "--json", "QUIET"}).out, QStringLiteral("[]\n"));

        r = cli({"check", "--data", dir, "SPIKE", "NOSUCH"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("Security NOSUCH not found in " + dir), qPrintable(r.err));
        QVERIFY(r.out.startsWith("SPIKE,"));

        r = cli({"check", "--data", m_tmp.filePath("nowhere")});
        QCOMPARE(r.status, 5);
        QVERIFY2(r.err.contains("no such folder"), qPrintable(r.err));
        QDir().mkpath(m_tmp.filePath("empty"));
        QCOMPARE(cli({"check", "--data", m_tmp.filePath("empty")}).status, 5);

        // Without --data the store's check, as ever.
        r = cli({"check", dir});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, dir + ": no damage found\n");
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

        // The classic service's address alone chooses it.
        QCOMPARE(cli({"history", "^NSEI", "2024-01-01", "2024-01-05", "--history-url",
                      service.baseUrl()})
                     .out,
                 r.out);

        r = cli({"history", "NOPE", "2024-01-01", "2024-01-05", "--source", "classic",
                 "--history-url", service.baseUrl()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("no data for NOPE: not found at 127.0.0.1"), qPrintable(r.err));
        // A service that cannot be reached says so, and the code says nothing came.
        r = cli({"history", "IBM", "2024-01-01", "2024-01-05", "--history-url", closedPort()});
        QCOMPARE(r.status, 4);
        QVERIFY2(r.err.contains("no data for IBM: 127.0.0.1 unreachable: Connection refused"),
                 qPrintable(r.err));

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
        for (const auto& d : days) // as the service serves them: nothing to report
            if (d.date <= today.addDays(-3))
                csv += d.date.toString(Qt::ISODate).toLatin1() + ',' + QByteArray::number(d.open) +
                       ',' + QByteArray::number(d.high) + ',' + QByteArray::number(d.low) + ',' +
                       QByteArray::number(d.close) + ",100\n";
        QCOMPARE(cli({"import", dir, "IBM", "IBM"}, csv).status, 0);
        QCOMPARE(cli({"import", dir, "M&M.NS", "Mahindra"}, csv).status, 0);
        QCOMPARE(cli({"create", dir, "EMPTY", "Empty"}).status, 0);
        QCOMPARE(cli({"import", dir, "NOPE", "Unknown"}, csv).status, 0);

        Run r = cli({"download", dir, "--source", "classic", "--history-url", service.baseUrl(),
                     "--quote-url", service.baseUrl()});
        QCOMPARE(r.status, 3); // NOPE is not known to the service
        QCOMPARE(r.out,
                 QStringLiteral("IBM\tOK\nM&M.NS\tOK\nEMPTY\tOK\nNOPE\tNo Data\tNotFound\n"
                                "Completed : 3    |    Upto Date : 0    |    No Data : 1\n"));
        QCOMPARE(r.err, QStringLiteral("NOPE: not found at 127.0.0.1\n"));
        const QString full = cli({"dump", dir, "EMPTY"}).out;
        QCOMPARE(full.count('\n'), int(days.size()) + 1); // the whole history, no day twice
        QCOMPARE(cli({"dump", dir, "IBM"}).out.count('\n'), int(days.size()) + 1);

        // Again at once: nothing is new where the rules can tell.
        r = cli({"download", dir, "--source", "classic", "--history-url", service.baseUrl()});
        const QString ibm = r.out.section('\n', 0, 0);
        const QDate next = days.last().date.addDays(1);
        if (decideDownload(false, next, today, false) == DownloadDecision::UpToDate)
            QCOMPARE(ibm, QStringLiteral("IBM\tUp to date"));
        QCOMPARE(cli({"dump", dir, "IBM"}).out.count('\n'), int(days.size()) + 1);
        QCOMPARE(cli({"download"}).status, 5); // no folder given and none remembered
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
        QCOMPARE(cli({"create", dir, "BHP.AX", "BHP Group"}).status, 0);
        r = cli({"download", dir, "--source", "chart", "--chart-url", service.baseUrl()});
        QCOMPARE(r.out.section('\n', 0, 0), QStringLiteral("BHP.AX\tOK"));
        QCOMPARE(cli({"dump", dir, "BHP.AX"}).out.count('\n'), 3);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shows");
        QTest::newRow("--help") << QStringList{"--help"} << "Commands:";
        QTest::newRow("-h") << QStringList{"-h"} << "Commands:";
        QTest::newRow("help") << QStringList{"help"} << "Exit codes:";
        QTest::newRow("download --help") << QStringList{"download", "--help"} << "--dry-run";
        QTest::newRow("help download") << QStringList{"help", "download"} << "130  interrupted";
        QTest::newRow("list --help")
            << QStringList{"list", "--help"} << "Usage: tarnwick-cli list [options] DIR";
        QTest::newRow("--version")
            << QStringList{"--version"} << "tarnwick-cli " TARNWICK_VERSION "\n";
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, shows);
        const Run r = cli(args);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(shows), qPrintable(r.out));
        QCOMPARE(r.err, QString());
    }

    // The manual page lists the commands --commands-for-man names: exactly those of the help,
    // in its order, each with a help of its own that 'COMMAND --help' prints too.
    void commandsForManPage()
    {
        const Run names = cli({"--commands-for-man"});
        QCOMPARE(names.status, 0);
        QCOMPARE(names.err, QString());
        const QString help = cli({"--help"}).out;
        const QString block = help.section(QStringLiteral("Commands:\n"), 1).section("\n\n", 0, 0);
        QStringList listed;
        for (const QString& line : block.split('\n'))
            listed << line.simplified().section(' ', 0, 0);
        QCOMPARE(names.out.split('\n', Qt::SkipEmptyParts), listed);
        QCOMPARE(listed.size(), 13);
        for (const QString& name : listed) {
            const Run about = cli({"help", name});
            QCOMPARE(about.status, 0);
            QVERIFY2(about.out.startsWith("Usage: tarnwick-cli " + name + " [options]"),
                     qPrintable(about.out));
            QCOMPARE(cli({name, "--help"}).out, about.out);
        }
        // Only the exit codes' own command carries them in its help.
        QVERIFY(cli({"help", "download"}).out.endsWith(help.section("\n\n", -1)));
        QVERIFY(!cli({"help", "quote"}).out.contains("Exit codes:"));
    }

    // help reads no arguments but the first and touches no settings file: a word too many is
    // ignored, a settings file others can read is left as it is.
    void helpRunsAlone()
    {
        const QString conf = home().filePath("Tarnwick.conf");
        QVERIFY(QFile::exists(conf) || QFile(conf).open(QIODevice::WriteOnly));
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(conf, open));
        const Run r = cli({"help", "list", "extra"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, cli({"list", "--help"}).out);
        QCOMPARE(QFile::permissions(conf) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 open);
        // The next command makes it private again.
        QVERIFY(cli({"list", m_tmp.path()}).err.contains("made private"));
    }

    // The windowed program answers --version without opening a window (or needing a display).
    void programVersion()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("TARNWICK_HOME"), home().path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARNWICK_GUI), {"--version"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
                 QStringLiteral("tarnwick " TARNWICK_VERSION "\n"));
    }

    // A usage error says what was wrong.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("names");
        QTest::newRow("unknown option") << QStringList{"download", "@tmp", "--bogus"} << "'bogus'";
        QTest::newRow("option alone") << QStringList{"--bogus"} << "'--bogus'";
        QTest::newRow("threads out of range")
            << QStringList{"download", "@tmp", "--threads", "9"} << "not '9'";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "'frobnicate'";
        QTest::newRow("check without DIR") << QStringList{"check"} << "expects DIR";
        QTest::newRow("check, two folders")
            << QStringList{"check", "@tmp", "@tmp"} << "too many arguments";
        QTest::newRow("json without data")
            << QStringList{"check", "@tmp", "--json"} << "--json needs --data";
        QTest::newRow("bad date") << QStringList{"history", "X", "2024-13-01", "2024-01-05"}
                                  << "'2024-13-01'";
        QTest::newRow("bad source")
            << QStringList{"--source", "nowhere", "history", "X", "2024-01-01", "2024-01-05"}
            << "'nowhere'";
        QTest::newRow("missing argument") << QStringList{"list"} << "expects DIR";
        QTest::newRow("extra argument") << QStringList{"list", "a", "b"} << "'b'";
        QTest::newRow("value missing") << QStringList{"quote", "X", "--quote-url"} << "quote-url";
        QTest::newRow("--commands-for-man after a command")
            << QStringList{"list", "@tmp", "--commands-for-man"} << "'commands-for-man'";
        QTest::newRow("--commands-for-man before a command")
            << QStringList{"--commands-for-man", "list", "@tmp"} << "'commands-for-man'";
        QTest::newRow("--commands-for-man with a word more")
            << QStringList{"--commands-for-man", "x"} << "unknown command 'x'";
        QTest::newRow("--commands-for-man with another option")
            << QStringList{"--commands-for-man", "--quiet"}
            << "unknown option '--commands-for-man'";
        QTest::newRow("option of another command")
            << QStringList{"list", "@tmp", "--threads", "2"} << "'threads'";
        QTest::newRow("history FROM a day after TO")
            << QStringList{"history", "X", "2024-01-06", "2024-01-05"}
            << "FROM 2024-01-06 is after";
        QTest::newRow("chart address of another scheme")
            << QStringList{"history", "X", "2024-01-01", "2024-01-05", "--chart-url", "ftp://h"}
            << "'ftp://h' is not an http or https address";
        QTest::newRow("chart address with one slash")
            << QStringList{"quote", "X", "--chart-url", "http:/h"} << "'http:/h'";
        QTest::newRow("chart address, scheme one letter off")
            << QStringList{"download", "@tmp", "--chart-url", "htps://h"} << "'htps://h'";
        QTest::newRow("chart address without a scheme")
            << QStringList{"download", "@tmp", "--chart-url", "127.0.0.1:8080"} << "--chart-url";
        QTest::newRow("chart addresses, the second bad")
            << QStringList{"download", "@tmp", "--chart-url", "http://a,file:///b"}
            << "'file:///b'";
        QTest::newRow("chart address empty")
            << QStringList{"download", "@tmp", "--chart-url", ""} << "no address given";
        QTest::newRow("chart address only commas")
            << QStringList{"download", "@tmp", "--chart-url", " , "} << "no address given";
        QTest::newRow("tiingo address without a host")
            << QStringList{"history", "X", "2024-01-01", "2024-01-05", "--tiingo-url", "https://"}
            << "--tiingo-url: 'https://'";
        QTest::newRow("tiingo address of another scheme")
            << QStringList{"download", "@tmp", "--tiingo-url", "httpx://api.tiingo.com"}
            << "--tiingo-url";
        QTest::newRow("tiingo addresses are one")
            << QStringList{"download", "@tmp", "--tiingo-url", "https://a,https://b"}
            << "--tiingo-url";
        QTest::newRow("history address of another scheme")
            << QStringList{"history", "X", "2024-01-01", "2024-01-05", "--history-url", "ftp://h"}
            << "--history-url";
        QTest::newRow("quote address without a host")
            << QStringList{"quote", "X", "--source", "classic", "--quote-url", "http://"}
            << "--quote-url";
        QTest::newRow("unknown export format")
            << QStringList{"export-csv", "@tmp", "@tmp", "--format", "metastock"}
            << "--format is one of csv, metastock-ascii, not 'metastock'";
        QTest::newRow("export format in capitals")
            << QStringList{"export-csv", "@tmp", "@tmp", "--format", "CSV"} << "not 'CSV'";
        QTest::newRow("classic address, chart source")
            << QStringList{"history",  "X",     "2024-01-01",    "2024-01-05",
                           "--source", "chart", "--history-url", "http://h"}
            << "--history-url";
        // Each source's addresses go with it alone, and every one of them is named.
        QTest::newRow("tiingo address, chart source")
            << QStringList{"history",  "X",     "2024-01-01",   "2024-01-05",
                           "--source", "chart", "--tiingo-url", "http://h"}
            << "--tiingo-url is for --source tiingo\n";
        QTest::newRow("classic quote address, chart source")
            << QStringList{"quote", "X", "--source", "chart", "--quote-url", "http://h"}
            << "--history-url and --quote-url are for --source classic\n";
        QTest::newRow("classic address, list without classic")
            << QStringList{"download",     "@tmp",          "--source",
                           "chart,tiingo", "--history-url", "http://h"}
            << "--history-url and --quote-url are for --source classic\n";
        QTest::newRow("addresses of two sources, no source")
            << QStringList{"download", "@tmp", "--chart-url", "http://h", "--quote-url", "http://h"}
            << "give --source when addresses of several sources are given\n";
        // quote takes one source that serves a current quote; history one source.
        QTest::newRow("quote from a source without a current quote")
            << QStringList{"quote", "X", "--source", "tiingo"}
            << "--source is chart or classic, not 'tiingo'\n";
        QTest::newRow("quote from two sources")
            << QStringList{"quote", "X", "--source", "chart,classic"}
            << "--source is chart or classic, not 'chart,classic'\n";
        QTest::newRow("history from two sources")
            << QStringList{"history", "X", "2024-01-01", "2024-01-05", "--source", "classic,chart"}
            << "--source names one source, not 'classic,chart'\n";
        // A command takes the addresses of what it asks only.
        QTest::newRow("quote with a history address")
            << QStringList{"quote", "X", "--history-url", "http://h"} << "'history-url'";
        QTest::newRow("quote with a tiingo address")
            << QStringList{"quote", "X", "--tiingo-url", "http://h"} << "'tiingo-url'";
        QTest::newRow("history with a quote address")
            << QStringList{"history", "X", "2024-01-01", "2024-01-05", "--quote-url", "http://h"}
            << "'quote-url'";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, names);
        for (QString& a : args)
            a.replace("@tmp", m_tmp.path());
        const Run r = cli(args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(names), qPrintable(r.err));
        QVERIFY(r.err.contains("--help"));
        QCOMPARE(r.out, QString());
    }

    // Just inside the rules: the day range may be one day, and the addresses any http or https
    // ones (the chart service's a list).
    void usageAccepted_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("asked"); // the start of the request line
        QTest::newRow("history FROM equal to TO")
            << QStringList{"history", "IBM", "2024-01-05", "2024-01-05"}
            << "GET /v8/finance/chart/IBM?period1=1704326400&period2=1704585600";
        QTest::newRow("upper-case scheme")
            << QStringList{"history",    "IBM",         "2024-01-01",
                           "2024-01-05", "--chart-url", "HTTP://@host"}
            << "GET /v8/finance/chart/IBM?";
        QTest::newRow("chart addresses with a trailing comma")
            << QStringList{"history",    "IBM",         "2024-01-01",
                           "2024-01-05", "--chart-url", "http://@host, "}
            << "GET /v8/finance/chart/IBM?";
        QTest::newRow("address with a path")
            << QStringList{"history",    "IBM",         "2024-01-01",
                           "2024-01-05", "--chart-url", "http://@host/"}
            << "GET /v8/finance/chart/IBM?";
        QTest::newRow("tiingo address")
            << QStringList{"history",  "IBM",    "2024-01-01",   "2024-01-05",
                           "--source", "tiingo", "--tiingo-url", "http://@host"}
            << "GET /tiingo/daily/IBM/prices?";
        // Without --source, the source whose address is given.
        QTest::newRow("tiingo address alone")
            << QStringList{"history",    "IBM",          "2024-01-01",
                           "2024-01-05", "--tiingo-url", "http://@host"}
            << "GET /tiingo/daily/IBM/prices?";
        QTest::newRow("classic address alone")
            << QStringList{"history",    "IBM",           "2024-01-01",
                           "2024-01-05", "--history-url", "http://@host"}
            << "GET /table.csv?s=IBM&";
    }
    void usageAccepted()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, asked);
        FakeQuoteService service;
        service.setHandler([](const QString&, const QUrlQuery&) {
            return FakeQuoteService::faultResponse(FakeQuoteService::Fault::NotFound);
        });
        if (!args.contains("--chart-url") && !args.contains("--tiingo-url") &&
            !args.contains("--history-url"))
            args << "--chart-url" << service.baseUrl();
        for (QString& a : args)
            a.replace("@host", service.baseUrl().mid(7));
        const Run r = cli(args, {}, "[Services]\nTiingoToken=t0ken\n");
        QVERIFY2(r.status == 1, qPrintable(r.err)); // asked, and the symbol is not known there
        QVERIFY2(r.err.contains("no data for IBM"), qPrintable(r.err));
        QCOMPARE(service.requests().size(), 1);
        QVERIFY2(service.requests().first().startsWith(asked),
                 qPrintable(service.requests().first()));
    }

    // What a cron user reads the next morning: the reason of every failure, an exit code to act on.
    void serviceFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("url"); // "" = the test's service
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("stderrLine");
        QTest::addColumn<int>("status");
        using F = FakeQuoteService::Fault;
        QTest::newRow("refused connection")
            << int(F::None) << "@closed" << QByteArray() << "Unreachable: Connection refused"
            << "2 securities: 127.0.0.1 unreachable: Connection refused (AAA, BBB)" << 4;
        QTest::newRow("unknown host")
            << int(F::None) << "http://quotes.invalid" << QByteArray()
            << "Unreachable: Host quotes.invalid not found"
            << "2 securities: quotes.invalid unreachable: Host quotes.invalid not found (AAA, BBB)"
            << 4;
        QTest::newRow("404") << int(F::NotFound) << "" << QByteArray() << "NotFound"
                             << "2 securities: not found at 127.0.0.1 (AAA, BBB)" << 3;
        QTest::newRow("500")
            << int(F::ServerError) << "" << QByteArray() << "HttpStatus 500"
            << "2 securities: 127.0.0.1 answered HTTP 500 Internal Server Error (AAA, BBB)" << 4;
        QTest::newRow("429 forever")
            << int(F::RateLimitedForever) << "" << QByteArray() << "RateLimited"
            << "2 securities: 127.0.0.1 refused the requests (HTTP 429, too many requests) (AAA, "
               "BBB)"
            << 4;
        QTest::newRow("time-out")
            << int(F::Slow) << "" << QByteArray("TimeoutSeconds=0.05\n") << "TimedOut"
            << "2 securities: 127.0.0.1: No answer within 0.05 seconds (AAA, BBB)" << 4;
        QTest::newRow("chunked 200 MB answer")
            << int(F::ChunkedHuge) << "" << QByteArray("MaxAnswerMiB=16\n") << "TooLarge"
            << "2 securities: 127.0.0.1: The answer is larger than 16 MiB (AAA, BBB)" << 4;
        QTest::newRow("HTML page") << int(F::HtmlPage) << "" << QByteArray() << "Blocked"
                                   << "2 securities: 127.0.0.1: Blocked (the service sent a web "
                                      "page, not data) (AAA, BBB)"
                                   << 4;
        QTest::newRow("garbage JSON")
            << int(F::GarbageJson) << "" << QByteArray() << "BadAnswer"
            << "127.0.0.1 gave an answer that is not quote data: not a chart answer" << 4;
    }
    void serviceFaults()
    {
        QFETCH(int, fault);
        QFETCH(QString, url);
        QFETCH(QByteArray, settings);
        QFETCH(QString, reason);
        QFETCH(QString, stderrLine);
        QFETCH(int, status);
        FakeQuoteService service;
        service.setFault(FakeQuoteService::Fault(fault));
        if (url.isEmpty())
            url = service.baseUrl();
        else if (url == "@closed")
            url = closedPort();
        const QString dir =
            m_tmp.filePath(QStringLiteral("faults%1").arg(fault) + QString::number(qHash(url)));
        for (const char* s : {"AAA", "BBB"})
            QCOMPARE(cli({"import", dir, s, s}, "2024-01-02,1,2,1,2,5\n").status, 0);
        const auto before = allFolderBytes(dir);
        const Run r = cli({"download", dir, "--chart-url", url}, {}, settings);
        QCOMPARE(r.status, status);
        QCOMPARE(r.out.section('\n', 0, 0), "AAA\tNo Data\t" + reason);
        QVERIFY2(r.err.contains(stderrLine), qPrintable(r.err));
        QVERIFY2(r.err.count(QLatin1Char(10)) == 1, qPrintable(r.err)); // one line for both
        QCOMPARE(allFolderBytes(dir), before); // nothing written, nothing left behind
        if (fault == int(FakeQuoteService::Fault::ChunkedHuge)) {
            // The answer was dropped as it grew past the limit, not held whole.
            rusage usage{};
            QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
            QVERIFY2(usage.ru_maxrss < 200 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
        }
    }

    // Chart answers of the wrong shape: each a bad answer with what was wrong, nothing stored for
    // the security (its quote for today neither), exit 4 when every security had one, 3 when
    // another security came through.
    void wrongShapes_data()
    {
        QTest::addColumn<QByteArray>("result"); // the answer's result, after its meta; "loop"
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("bbbGood");
        QTest::addColumn<int>("status");
        const QByteArray t2 = "\"timestamp\":[1704283200,1704369600]"; // 3 and 4 January 2024
        const QByteArray ohlc2 =
            "\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],\"close\":[11,12],\"volume\":[4,5]";
        QTest::newRow("timestamp not a list")
            << "\"timestamp\":1704283200,\"indicators\":{\"quote\":[{" + ohlc2 + "}]}"
            << "timestamp is not a list" << false << 4;
        QTest::newRow("quote an object") << t2 + ",\"indicators\":{\"quote\":{" + ohlc2 + "}}"
                                         << "indicators.quote is not a list" << false << 4;
        QTest::newRow("lists of unequal length")
            << t2 + ",\"indicators\":{\"quote\":[{\"open\":[9,11],\"high\":[12,13],\"low\":[9,10],"
                    "\"close\":[1],\"volume\":[4,5]}]}"
            << "close has 1 values for 2 time stamps" << false << 4;
        QTest::newRow("one stamp, two bars")
            << "\"timestamp\":[1704283200,1704283200],\"indicators\":{\"quote\":[{" + ohlc2 + "}]}"
            << "2024-01-03: two different bars with time stamp 1704283200" << false << 4;
        QTest::newRow("close below low")
            << t2 + ",\"indicators\":{\"quote\":[{\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],"
                    "\"close\":[11,1],\"volume\":[4,5]}]}"
            << "2024-01-04: close 1 lies outside low 10 to high 13" << false << 4;
        QTest::newRow("close below low, another security fine")
            << t2 + ",\"indicators\":{\"quote\":[{\"open\":[10,11],\"high\":[12,13],\"low\":[9,10],"
                    "\"close\":[11,1],\"volume\":[4,5]}]}"
            << "2024-01-04: close 1 lies outside low 10 to high 13" << true << 3;
        QTest::newRow("redirect loop")
            << QByteArray("loop") << "Redirected in a loop, back to " << false << 4;
    }
    void wrongShapes()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, why);
        QFETCH(bool, bbbGood);
        QFETCH(int, status);
        FakeQuoteService service;
        // Today's quote in the meta: a sound answer would give a record for today too.
        const QByteArray meta = "{\"meta\":{\"exchangeTimezoneName\":\"UTC\",\"priceHint\":2,"
                                "\"regularMarketPrice\":11,\"regularMarketDayHigh\":12,"
                                "\"regularMarketDayLow\":9,\"regularMarketVolume\":7,"
                                "\"regularMarketTime\":" +
                                QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "},";
        service.setHandler([&](const QString& path, const QUrlQuery& query) {
            FakeQuoteService::Response r;
            r.contentType = "application/json";
            const bool bad = path.endsWith("/AAA") || !bbbGood;
            if (bad && result == "loop") {
                r.status = 302;
                r.location = (service.baseUrl() + path + "?" + query.toString()).toLatin1();
                return r;
            }
            r.body = "{\"chart\":{\"result\":[" + meta +
                     (bad ? result
                          : "\"timestamp\":[1704283200],\"indicators\":{\"quote\":[{\"open\":[10],"
                            "\"high\":[12],\"low\":[9],\"close\":[11],\"volume\":[4]}]}") +
                     "}],\"error\":null}}";
            return r;
        });
        const QString dir = m_tmp.filePath(QStringLiteral("shape-%1").arg(QTest::currentDataTag()));
        for (const char* s : {"AAA", "BBB"})
            QCOMPARE(cli({"import", dir, s, s}, "2024-01-02,1,2,1,2,5\n").status, 0);
        const auto before = allFolderBytes(dir);
        const QString aaaBefore = cli({"dump", dir, "AAA"}).out;
        const Run r = cli({"download", dir, "--chart-url", service.baseUrl(), "--current-quote"});
        QCOMPARE(r.status, status);
        QCOMPARE(r.out.section('\n', 0, 0), QStringLiteral("AAA\tNo Data\tBadAnswer"));
        QVERIFY2(r.err.contains("127.0.0.1 gave an answer that is not quote data: " + why),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains("Blocked"), qPrintable(r.err));
        QCOMPARE(cli({"dump", dir, "AAA"}).out, aaaBefore);
        if (bbbGood) {
            QCOMPARE(r.out.section('\n', 1, 1).section('\t', 0, 1), QStringLiteral("BBB\tOK"));
            QVERIFY(
                cli({"dump", dir, "BBB"}).out.contains("\n2024-01-03,00:00:00,10,12,9,11,4,0\n"));
        } else {
            QCOMPARE(allFolderBytes(dir), before); // nothing written, nothing left behind
        }
    }

    // Three securities refused in a row: the run pauses, says so once (not once a second), goes on.
    void pauseSaidOnce()
    {
        FakeQuoteService service;
        const QDate today = QDate::currentDate();
        const auto days = FakeQuoteService::generateDays(today.addDays(-20), today);
        service.setHandler([&](const QString&, const QUrlQuery& q) {
            FakeQuoteService::Response r;
            if (q.queryItemValue("s").startsWith("R"))
                return FakeQuoteService::faultResponse(FakeQuoteService::Fault::RateLimitedForever);
            r.body = FakeQuoteService::historyCsv(days);
            return r;
        });
        const QString dir = m_tmp.filePath("paused");
        for (const char* s : {"R1", "R2", "R3", "A"})
            QCOMPARE(cli({"create", dir, s, s}).status, 0);
        const Run r = cli({"download", dir, "--history-url", service.baseUrl()}, {},
                          "[Download]\nRateLimitPauseSeconds=30\n");
        QCOMPARE(r.status, 3);
        QCOMPARE(r.err,
                 QStringLiteral("The quote service asks for a pause: going on in 30 seconds.\n"
                                "3 securities: 127.0.0.1 refused the requests (HTTP 429, too many "
                                "requests) (R1, R2, R3)\n"));
        QVERIFY(r.out.contains("A\tOK\n"));
    }

    // One unknown symbol among good ones: exit 3, its log line says why; the log grows run by run.
    void logAndQuiet()
    {
        FakeQuoteService service;
        const QDate today = QDate::currentDate();
        const auto days = FakeQuoteService::generateDays(today.addDays(-20), today);
        service.setHistory("GOOD", days);
        const QString dir = m_tmp.filePath("logged");
        QCOMPARE(cli({"create", dir, "GOOD", "Good"}).status, 0);
        QCOMPARE(cli({"create", dir, "NOPE", "Unknown"}).status, 0);
        const QString log = m_tmp.filePath("logs/evening.log");
        QDir().mkpath(m_tmp.filePath("logs"));
        Run r = cli({"download", dir, "--history-url", service.baseUrl(), "--log", log, "--quiet"});
        QCOMPARE(r.status, 3);
        // Quiet: the failure and the summary only; never a progress line when stderr is not a
        // terminal.
        QCOMPARE(r.out, QStringLiteral("NOPE\tNo Data\tNotFound\nCompleted : 1    |    Upto Date : "
                                       "0    |    No Data : 1\n"));
        QCOMPARE(r.err, QStringLiteral("NOPE: not found at 127.0.0.1\n"));
        QCOMPARE(cli({"download", dir, "--history-url", service.baseUrl(), "--log", log}).status,
                 3);

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 8); // two runs of start, two securities, end
        const QRegularExpression stamp(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)\t");
        for (const QString& l : lines)
            QVERIFY2(stamp.match(l).hasMatch(), qPrintable(l));
        QVERIFY(lines[0].contains("\tstart\tdownload " + dir + " (2 securities)"));
        QVERIFY(lines[1].endsWith("\t" + dir + "\tGOOD\tOk\t\t"));
        QVERIFY(lines[2].contains("\t" + dir + "\tNOPE\tFailed\tNotFound\tnot found at 127.0.0.1"));
        QVERIFY(lines[3].contains("\tend\texit 3: Completed : 1"));
        QVERIFY(lines[4].contains("\tstart\t"));
        QVERIFY(lines[6].contains("\tNOPE\tFailed\tNotFound"));

        // No securities there: a folder problem, in the log too.
        QCOMPARE(cli({"download", m_tmp.filePath("logs"), "--log", log}).status, 5);
        QVERIFY(f.seek(0));
        QVERIFY(f.readAll().contains("\tproblem\t" + m_tmp.filePath("logs").toUtf8() +
                                     ": no securities"));
        QCOMPARE(cli({"download", dir, "--log", m_tmp.filePath("no/such/dir/x.log")}).status, 1);
    }

    // A settings file others can read (it can hold the database password) is made private at
    // the start of a command, which says so on standard error and in the download's log.
    void settingsFileMadePrivate()
    {
        const QString dir = m_tmp.filePath("private");
        QCOMPARE(cli({"create", dir, "GOOD", "Good"}).status, 0);
        const QString conf = home().filePath("Tarnwick.conf");
        QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QString log = m_tmp.filePath("private.log");
        const Run r = cli({"download", dir, "--history-url", closedPort(), "--log", log});
        const QString said =
            conf + QStringLiteral(" could be read by other users (mode 0644); made private "
                                  "(mode 0600)");
        QVERIFY2(r.err.startsWith("tarnwick-cli: " + said + "\n"), qPrintable(r.err));
        QCOMPARE(QFile::permissions(conf), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 2);
        QVERIFY2(lines[1].endsWith("\tnote\t" + said), qPrintable(lines[1]));

        // Private already: nothing said.
        QVERIFY(!cli({"list", dir}).err.contains("private"));
    }

    void symbolsAndDryRun()
    {
        FakeQuoteService service;
        const QDate today = QDate::currentDate();
        const auto days = FakeQuoteService::generateDays(today.addDays(-20), today);
        const QString dir = m_tmp.filePath("chosen");
        for (const char* s : {"AAA", "BBB", "CCC"}) {
            service.setHistory(s, days);
            QCOMPARE(cli({"import", dir, s, s}, days.first().date.toString(Qt::ISODate).toLatin1() +
                                                    ',' + QByteArray::number(days.first().open) +
                                                    ',' + QByteArray::number(days.first().high) +
                                                    ',' + QByteArray::number(days.first().low) +
                                                    ',' + QByteArray::number(days.first().close) +
                                                    ",5\n")
                         .status,
                     0);
        }
        const auto before = allFolderBytes(dir);
        Run r = cli({"download", dir, "--history-url", service.baseUrl(), "--dry-run", "--symbols",
                     "ccc,AAA"});
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[2], QStringLiteral("classic: 2 requests, fits (no budget)"));
        QVERIFY(lines[0].startsWith("CCC\tfrom " + days.first().date.toString(Qt::ISODate) +
                                    " to " + // the stored day again
                                    today.toString(Qt::ISODate) + "\t" + service.baseUrl() +
                                    "/table.csv?s=CCC&"));
        QVERIFY(lines[1].startsWith("AAA\tfrom "));
        QVERIFY(service.requests().isEmpty());
        QCOMPARE(allFolderBytes(dir), before);
        // A folder named twice is listed once.
        QCOMPARE(cli({"download", dir, dir + "/", "--dry-run"}).out.count('\n'), 4);

        r = cli({"download", dir, "--history-url", service.baseUrl(), "--symbols", "BBB,ZZZ"});
        QCOMPARE(r.status, 3); // ZZZ is in none of the folders
        QCOMPARE(r.out.section('\n', 0, 0), QStringLiteral("BBB\tOK"));
        QVERIFY(r.err.contains("ZZZ: not in " + dir));
        QCOMPARE(service.requests().size(), 1);
    }

    // The dry run names the days and requests the run itself asks, also where the index's dates
    // are not those of the data (other programs leave folders so).
    void dryRunAsksWhatTheRunAsks_data()
    {
        QTest::addColumn<QString>("folder"); // a real folder to copy, else one made here
        QTest::addColumn<int>("kept");       // records left of 30 (-1: all)
        QTest::addColumn<QStringList>("options");
        QTest::newRow("index and data agree") << QString() << -1 << QStringList{};
        QTest::newRow("index a record past the data") << QString() << 29 << QStringList{};
        QTest::newRow("index far past the data") << QString() << 3 << QStringList{};
        QTest::newRow("nothing left but the index") << QString() << 0 << QStringList{};
        QTest::newRow("corrected from a day the data lack")
            << QString() << 3 << QStringList{"--correct-from", "@day20"};
        QTest::newRow("real folder, trimmed data") << "equis_b" << -1 << QStringList{};
    }
    void dryRunAsksWhatTheRunAsks()
    {
        QFETCH(QString, folder);
        QFETCH(int, kept);
        QFETCH(QStringList, options);
        const QDate today = QDate::currentDate();
        const QDate last = today.addDays(-5); // recent: the run starts the day after it
        const QString dir =
            m_tmp.filePath(QStringLiteral("planned/%1").arg(QTest::currentDataTag()));
        QDir(dir).removeRecursively();
        if (!folder.isEmpty()) {
            const QString real = "/work/shared/msdata/" + folder;
            if (!QDir(real).exists())
                QSKIP("the real folders are not on this machine");
            copyFolder(real, dir);
        } else {
            addSecurity(dir, "AAA", daysUpTo(last, 30));
            addSecurity(dir, "BBB", daysUpTo(last, 30));
            if (kept >= 0)
                keepFirstRecords(dir + "/F1.DAT", kept);
        }
        for (QString& o : options)
            o.replace("@day20", last.addDays(-9).toString(Qt::ISODate));
        FakeQuoteService service;
        service.setHandler([](const QString&, const QUrlQuery&) {
            return FakeQuoteService::faultResponse(FakeQuoteService::Fault::NotFound);
        });
        const QStringList common =
            QStringList{"download", dir, "--history-url", service.baseUrl(), "--threads", "1"} +
            options;
        const Run dry = cli(common + QStringList{"--dry-run"});
        QCOMPARE(dry.status, 0);
        QVERIFY(service.requests().isEmpty());
        const Run run = cli(common);
        QCOMPARE(run.status, 3); // every symbol unknown to the service
        QCOMPARE(requestLines(dry.out), service.requests());
    }

    // A command whose output cannot be written fails with the reason (a full disk, here), whatever
    // it did besides; one that prints nothing is not failed by it.
    void stdoutCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("prints");
        QTest::newRow("list") << QStringList{"list", "@dir"} << QByteArray() << true;
        QTest::newRow("dump") << QStringList{"dump", "@dir", "AAA"} << QByteArray() << true;
        QTest::newRow("check") << QStringList{"check", "@dir"} << QByteArray() << true;
        QTest::newRow("check --data, nothing found")
            << QStringList{"check", "--data", "@dir"} << QByteArray() << false;
        QTest::newRow("export-csv")
            << QStringList{"export-csv", "@dir", "@tmp/exported"} << QByteArray() << true;
        QTest::newRow("--help") << QStringList{"--help"} << QByteArray() << true;
        QTest::newRow("help download") << QStringList{"help", "download"} << QByteArray() << true;
        QTest::newRow("--version") << QStringList{"--version"} << QByteArray() << true;
        QTest::newRow("download --dry-run")
            << QStringList{"download", "@dir", "--history-url", "@url", "--dry-run"} << QByteArray()
            << true;
        QTest::newRow("download") << QStringList{"download", "@dir", "--history-url", "@url"}
                                  << QByteArray() << true;
        QTest::newRow("history") << QStringList{"history", "AAA",           "@from",
                                                "@to",     "--history-url", "@url"}
                                 << QByteArray() << true;
        QTest::newRow("quote") << QStringList{"quote", "AAA", "--quote-url", "@url"} << QByteArray()
                               << true;
        QTest::newRow("import prints nothing")
            << QStringList{"import", "@tmp/full-import", "AAA", "AAA"}
            << QByteArray("2024-01-02,1,2,1,2,5\n") << false;
        QTest::newRow("folders, none remembered")
            << QStringList{"folders"} << QByteArray() << false;
    }
    void stdoutCannotBeWritten()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, prints);
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full here");
        const QString dir = m_tmp.filePath("full");
        if (!QFile::exists(dir + "/MASTER"))
            addSecurity(dir, "AAA", daysUpTo(QDate::currentDate().addDays(-5), 5));
        FakeQuoteService service;
        service.setHistory("AAA", daysUpTo(QDate::currentDate(), 10));
        service.setQuote("AAA", "\"AAA\",21.5,\"1/5/2024\",\"4:00pm\",+0.5,\"+2.4%\",21,22,20.5,N/"
                                "A,N/A,1000\n");
        for (QString& a : args)
            a.replace("@dir", dir)
                .replace("@tmp", m_tmp.path())
                .replace("@url", service.baseUrl())
                .replace("@from", QDate::currentDate().addDays(-9).toString(Qt::ISODate))
                .replace("@to", QDate::currentDate().toString(Qt::ISODate));
        QDir().mkpath(m_tmp.filePath("exported"));
        const Run r = cliWith(
            args, [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); }, input);
        if (prints) {
            QCOMPARE(r.status, 1);
            QVERIFY2(r.err.endsWith("tarnwick-cli: standard output: No space left on device\n"),
                     qPrintable(r.err));
        } else {
            QCOMPARE(r.status, 0);
            QVERIFY2(!r.err.contains("standard output"), qPrintable(r.err));
        }
    }

    // No price, no quote: a symbol without bars (or one the answer does not know) is an error
    // with its reason, never a quote of 0.00.
    void quoteWithoutPrice_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // on standard error; "" for a quote
        FakeChartService::Security none;
        FakeChartService::Security one;
        one.bars = FakeChartService::barsFrom(daysUpTo(QDate::currentDate().addDays(-1), 1));
        const qint64 from =
            QDateTime(QDate::currentDate().addDays(-7), {}, Qt::UTC).toSecsSinceEpoch();
        const qint64 to =
            QDateTime(QDate::currentDate().addDays(2), {}, Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("chart, no bars")
            << "chart" << FakeChartService::answer("NEW", none, from, to) << 1
            << "no quote for NEW: 127.0.0.1: the answer holds no current price (no trades)\n";
        QTest::newRow("chart, one bar")
            << "chart" << FakeChartService::answer("NEW", one, from, to) << 0 << QString();
        QTest::newRow("chart, not found with status 200")
            << "chart" << FakeChartService::notFound() << 1
            << "no quote for NEW: not found at 127.0.0.1\n";
        QTest::newRow("chart, a page") << "chart" << QByteArray("<html>busy</html>") << 4
                                       << "no quote for NEW: 127.0.0.1: Blocked";
        QTest::newRow("classic, unknown symbol")
            << "classic"
            << QByteArray("\"NEW\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n") << 1
            << "no quote for NEW: 127.0.0.1: the answer holds no current price (no trades)\n";
        QTest::newRow("classic, price N/A")
            << "classic"
            << QByteArray("\"NEW\",N/A,\"1/5/2024\",\"4:00pm\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\n")
            << 1 << "no quote for NEW: 127.0.0.1: the answer holds no current price (no trades)\n";
        QTest::newRow("classic, eleven fields")
            << "classic"
            << QByteArray(
                   "\"NEW\",21.5,\"1/5/2024\",\"4:00pm\",+0.5,\"+2.4%\",21,22,20.5,N/A,N/A\n")
            << 4
            << "no quote for NEW: 127.0.0.1 gave an answer that is not quote data: not a quote "
               "line";
        QTest::newRow("classic, twelve fields")
            << "classic"
            << QByteArray(
                   "\"NEW\",21.5,\"1/5/2024\",\"4:00pm\",+0.5,\"+2.4%\",21,22,20.5,N/A,N/A,7\n")
            << 0 << QString();
    }
    void quoteWithoutPrice()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, said);
        FakeQuoteService service;
        service.setHandler([&](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.body = body;
            r.contentType = body.startsWith('<') ? "text/html" : "application/json";
            return r;
        });
        const Run r = cli({"quote", "NEW", "--source", source,
                           source == "chart" ? "--chart-url" : "--quote-url", service.baseUrl()});
        QCOMPARE(r.status, status);
        QCOMPARE(service.requests().size(), 1);
        if (said.isEmpty()) {
            QVERIFY2(r.out.startsWith("Symbol=NEW\nQuote="), qPrintable(r.out));
            QVERIFY(!r.out.contains("Quote=0.00"));
            QCOMPARE(r.err, QString());
        } else {
            QCOMPARE(r.out, QString());
            QVERIFY2(r.err.startsWith("tarnwick-cli: " + said), qPrintable(r.err));
        }
    }

    // quote asks the run's first source when it serves a current quote, else the first source
    // that does; --source over the setting.
    void quoteSource_data()
    {
        QTest::addColumn<QString>("sources"); // Services/Sources
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("asked"); // the start of the request line
        const QString chart = "GET /v8/finance/chart/NEW?";
        const QString classic = "GET /d/quotes.csv?s=NEW&";
        QTest::newRow("chart") << "chart" << QStringList() << chart;
        QTest::newRow("classic") << "classic,chart" << QStringList() << classic;
        QTest::newRow("tiingo first: the first that serves one")
            << "tiingo,classic" << QStringList() << chart;
        QTest::newRow("--source over the setting")
            << "chart" << QStringList{"--source", "classic"} << classic;
    }
    void quoteSource()
    {
        QFETCH(QString, sources);
        QFETCH(QStringList, options);
        QFETCH(QString, asked);
        FakeQuoteService service;
        service.setHandler([](const QString&, const QUrlQuery&) {
            return FakeQuoteService::faultResponse(FakeQuoteService::Fault::NotFound);
        });
        const QByteArray settings = "[Services]\nSources=\"" + sources.toLatin1() + '"' +
                                    "\nChartQuoteUrl=" + service.baseUrl().toLatin1() +
                                    "\nCurrentQuoteUrl=" + service.baseUrl().toLatin1() + '\n';
        const Run r = cli(QStringList{"quote", "NEW"} + options, {}, settings);
        QVERIFY2(r.status == 1, qPrintable(r.err)); // asked, and the symbol is not known there
        QCOMPARE(service.requests().size(), 1);
        QVERIFY2(service.requests().first().startsWith(asked),
                 qPrintable(service.requests().first()));
    }

    // A quote service out of reach: its reason and the request's own account, exit 4.
    void quoteUnreachable_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("path");
        QTest::newRow("chart") << "--chart-url"
                               << "/v8/finance/chart/NEW?";
        QTest::newRow("classic") << "--quote-url"
                                 << "/d/quotes.csv?s=NEW&";
    }
    void quoteUnreachable()
    {
        QFETCH(QString, option);
        QFETCH(QString, path);
        const QString closed = closedPort();
        const Run r = cli({"quote", "NEW", option, closed});
        QCOMPARE(r.status, 4);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith("tarnwick-cli: no quote for NEW: 127.0.0.1 unreachable: "
                                  "Connection refused (Connection refused (" +
                                  closed + path),
                 qPrintable(r.err));
    }

    // The commands that ask a quote service offer its addresses in the sources' order, each
    // command those of what it asks.
    void sourceOptionsInHelp_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("history") << "history"
                                 << QStringList{"--source <chart|tiingo|massive|classic>",
                                                "--chart-url <URL>", "--tiingo-url <URL>",
                                                "--massive-url <URL>", "--history-url <URL>"};
        QTest::newRow("quote") << "quote"
                               << QStringList{"--source <chart|classic>", "--chart-url <URL>",
                                              "--quote-url <URL>"};
        QTest::newRow("download") << "download"
                                  << QStringList{"--source <LIST>",     "--chart-url <URL>",
                                                 "--tiingo-url <URL>",  "--massive-url <URL>",
                                                 "--history-url <URL>", "--quote-url <URL>"};
    }
    void sourceOptionsInHelp()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, options);
        QStringList listed;
        for (const QString& line : cli({"help", command}).out.split('\n')) {
            const QString name = line.trimmed().section(QStringLiteral("  "), 0, 0);
            if (line.startsWith("  --") &&
                (name.startsWith("--source") || name.endsWith("-url <URL>")))
                listed << name;
        }
        QCOMPARE(listed, options);
    }

    // Quiet is quiet at a terminal too: no progress line on it, only the summary on standard
    // output; without --quiet the line is there.
    void quietAtATerminal_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("quiet") << true;
        QTest::newRow("not quiet") << false;
    }
    void quietAtATerminal()
    {
        QFETCH(bool, quiet);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            QSKIP("no pseudo-terminal here");
        const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        FakeQuoteService service;
        const QDate today = QDate::currentDate();
        service.setHistory("AAA", daysUpTo(today, 10));
        const QString dir = m_tmp.filePath(quiet ? "terminal-quiet" : "terminal");
        addSecurity(dir, "AAA", daysUpTo(today.addDays(-5), 5));
        QStringList args{"download", dir, "--history-url", service.baseUrl()};
        if (quiet)
            args << "--quiet";
        const Run r = cliWith(args, [&](QProcess& p) {
            p.setChildProcessModifier([terminal] { ::dup2(terminal, STDERR_FILENO); });
        });
        // The test keeps its own end of the terminal open: what the run wrote is still there.
        QByteArray shown;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
        ::close(terminal);
        ::close(master);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.endsWith("Completed : 1    |    Upto Date : 0    |    No Data : 0\n"),
                 qPrintable(r.out));
        QCOMPARE(r.out.contains("AAA\tOK"), !quiet);
        if (quiet)
            QCOMPARE(shown, QByteArray());
        else
            QVERIFY2(shown.contains("[1/1] AAA"), shown.constData());
    }

    // Nothing to fetch is success: every security up to date exits 0 and says so, quiet, logged,
    // planned or not, and also when the service only repeats the stored day.
    void everySecurityUpToDate_data()
    {
        QTest::addColumn<int>("lastDaysAgo");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("stored through today") << 0 << QStringList{};
        QTest::newRow("quiet") << 0 << QStringList{"--quiet"};
        QTest::newRow("logged") << 0 << QStringList{"--log", "@tmp/up.log"};
        QTest::newRow("dry run") << 0 << QStringList{"--dry-run"};
        QTest::newRow("three threads") << 0 << QStringList{"--threads", "3"};
        QTest::newRow("the service has no later day") << 1 << QStringList{};
        QTest::newRow("the service has no later day, current quote")
            << 1 << QStringList{"--current-quote"};
    }
    void everySecurityUpToDate()
    {
        QFETCH(int, lastDaysAgo);
        QFETCH(QStringList, options);
        const QDate last = QDate::currentDate().addDays(-lastDaysAgo);
        FakeChartService chart;
        FakeChartService::Security served;
        served.bars = FakeChartService::barsFrom(daysUpTo(last, 10));
        const QString dir =
            m_tmp.filePath(QStringLiteral("current/%1").arg(QTest::currentDataTag()));
        for (const char* symbol : {"AAA", "BBB"}) {
            chart.setSecurity(symbol, served);
            addSecurity(dir, symbol, daysUpTo(last, 10));
        }
        for (QString& o : options)
            o.replace("@tmp", m_tmp.path());
        const Run r = cli(QStringList{"download", dir, "--chart-url", chart.baseUrl()} + options);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        if (lastDaysAgo == 0) {
            QVERIFY(chart.service().requests().isEmpty());
            if (!options.contains("--dry-run"))
                QVERIFY2(r.out.endsWith("Upto Date : 2    |    No Data : 0\n"), qPrintable(r.out));
        }
    }

    // A security without a symbol is reported skipped, never dropped, and does not take the
    // securities after it along.
    void securityWithoutSymbol()
    {
        FakeQuoteService service;
        const QDate today = QDate::currentDate();
        service.setHistory("GOOD", FakeQuoteService::generateDays(today.addDays(-20), today));
        const QString dir = m_tmp.filePath("blank");
        QCOMPARE(cli({"create", dir, "NOSYM", "No symbol Ltd"}).status, 0);
        QCOMPARE(cli({"create", dir, "GOOD", "Good"}).status, 0);
        // Blank the first security's symbol in both index files, as some programs leave it.
        auto blank = [&](const char* file, int offset, char fill) {
            QFile f(dir + "/" + file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(offset));
            QVERIFY(f.write(QByteArray(14, fill)) == 14);
        };
        blank("MASTER", 53 + 36, ' ');
        blank("EMASTER", 192 + 11, '\0');
        QVERIFY(cli({"list", dir}).out.startsWith(",No symbol Ltd,"));

        const Run r = cli({"download", dir, "--history-url", service.baseUrl()});
        QCOMPARE(r.status, 3);
        QCOMPARE(
            r.out,
            QStringLiteral(
                "(No symbol Ltd)\tSkipped\tNoSymbol\nGOOD\tOK\n"
                "Completed : 1    |    Upto Date : 0    |    No Data : 0    |    Skipped : 1\n"));
        QCOMPARE(r.err, "(No symbol Ltd): " + dir + ": no symbol\n");
        QCOMPARE(service.requests().size(), 1);
    }

    // Ctrl-C while a request waits: the summary, exit 130, the folder as it was and no temp file.
    void interrupted()
    {
        FakeQuoteService service;
        service.setFault(FakeQuoteService::Fault::Slow, 20000);
        const QString dir = m_tmp.filePath("interrupted");
        for (const char* s : {"AAA", "BBB", "CCC"})
            QCOMPARE(cli({"import", dir, s, s}, "2024-01-02,1,2,1,2,5\n").status, 0);
        const auto before = allFolderBytes(dir);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_HOME"), home().path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARNWICK_CLI), {"download", dir, "--chart-url", service.baseUrl(),
                                               "--log", m_tmp.filePath("int.log")});
        QVERIFY(QTest::qWaitFor([&] { return !service.requests().isEmpty(); }, 60000));
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 130);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(
            out.endsWith(
                "Completed : 0    |    Upto Date : 0    |    No Data : 0    |    Cancelled : 3\n"),
            qPrintable(out));
        QVERIFY2(err.contains("interrupted: 3 of 3 securities not downloaded"), qPrintable(err));
        QCOMPARE(allFolderBytes(dir), before);
        QFile log(m_tmp.filePath("int.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("\tend\texit 130: "));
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
    // export-csv --format metastock-ascii, then import-csv: the same securities, and dump of each
    // gives the same records; the default format is CSV, and help names both.
    void exportFormats()
    {
        const QString src = m_tmp.filePath("formats/src"), ascii = m_tmp.filePath("formats/ascii"),
                      csv = m_tmp.filePath("formats/csv"), back = m_tmp.filePath("formats/back");
        QVERIFY(QDir().mkpath(ascii) && QDir().mkpath(csv));
        auto readAll = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Symbol and the ten characters of the name a file name keeps, one a line.
        auto securities = [&](const QString& dir) {
            QStringList out;
            for (const QString& line : cli({"list", dir}).out.split('\n', Qt::SkipEmptyParts))
                out << line.section(',', 0, 0) + '|' + line.section(',', 1, 1).left(10);
            return out;
        };
        addSecurity(src, "BHP.AX",
                    {{QDate(2024, 1, 2), 45.5, 46, 45, 45.75, 1200},
                     {QDate(2024, 1, 3), 0.0625, 1e7, -3.25, 45.125, 4294967296}});
        addSecurity(src, "CBA", {{QDate(2024, 1, 2), 110, 111, 109, 110.5, 800}});
        QCOMPARE(cli({"export-csv", src, ascii, "--format", "metastock-ascii"}).out,
                 QStringLiteral("2 files written\n"));
        QCOMPARE(cli({"export-csv", src, csv, "--format", "csv"}).status, 0);
        QVERIFY(readAll(csv + "/Name of CB.CBA.csv").startsWith("Date,Open,High,Low,Close"));
        QVERIFY(readAll(ascii + "/Name of CB.CBA.csv").startsWith("<TICKER>,<PER>,<DTYYYYMMDD>"));
        QCOMPARE(cli({"import-csv", ascii, back}).out, QStringLiteral("2 files imported\n"));
        QCOMPARE(securities(back), securities(src));
        QCOMPARE(securities(back).size(), 2);
        for (const QString& symbol : QStringList{"BHP.AX", "CBA"}) {
            const Run before = cli({"dump", src, symbol}), after = cli({"dump", back, symbol});
            QCOMPARE(after.status, 0);
            QCOMPARE(after.out, before.out);
        }
        QVERIFY(cli({"help", "export-csv"}).out.contains("csv, metastock-ascii"));
    }

    // A folder of the files users have: the quote sites' header with Adj Close, a MetaStock ASCII
    // file of two tickers, and a header that names a column nobody can place.
    void importCsvByHeader()
    {
        const QString csv = m_tmp.filePath("by-header/csv"), dest = m_tmp.filePath("by-header/ms");
        QVERIFY(QDir().mkpath(csv));
        auto write = [&](const QString& name, const QByteArray& text) {
            QFile f(csv + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write("AAPL.csv", "Date,Open,High,Low,Close,Adj Close,Volume\n"
                          "2024-01-02,187.15,188.44,183.89,185.64,184.29,8248870\n"
                          "2024-01-03,184.22,185.88,183.43,184.25,182.91,5841450\n");
        write("ascii.csv", "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,"
                           "<OPENINT>\n"
                           "BHP,D,20240102,000000,45.5,46,45,45.75,1200,0\n"
                           "CBA,D,20240102,000000,110,111,109,110.5,800,5\n"
                           "BHP,D,20240103,000000,45.75,46.5,45.5,46.25,1500,0\n");
        write("odd.csv", "Date,Open,High,Low,Close,Dividends\n2024-01-02,1,2,0.5,1.5,0\n");
        Run r = cli({"import-csv", csv, dest});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out.trimmed(), QStringLiteral("2 files imported, 1 skipped"));
        QVERIFY2(r.err.contains("skipped " + csv +
                                "/odd.csv line 1: unknown column name "
                                "Dividends; expected the names Date (or Day), Time, Open"),
                 qPrintable(r.err));

        r = cli({"list", dest});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("AAPL,AAPL,D,2024-01-02,2024-01-03,F1.DAT,7,2\n"
                                       "BHP,BHP,D,2024-01-02,2024-01-03,F2.DAT,7,2\n"
                                       "CBA,CBA,D,2024-01-02,2024-01-02,F3.DAT,7,1\n"));
        // Volume is the volume, Adj Close is not stored; nothing of the refused file.
        QCOMPARE(cli({"dump", dest, "AAPL"}).out,
                 QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                "2024-01-02,00:00:00,187.15,188.44,183.89,185.64,8248870,0\n"
                                "2024-01-03,00:00:00,184.22,185.88,183.43,184.25,5841450,0\n"));
        QCOMPARE(cli({"dump", dest, "CBA"}).out,
                 QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                "2024-01-02,00:00:00,110,111,109,110.5,800,5\n"));

        // Adj Close taken as the close, when the user asks; a file without one is refused.
        const QString adj = m_tmp.filePath("by-header/adj");
        r = cli({"import-csv", "--close", "adj", csv, adj});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("ascii.csv line 1: no Adj Close column"), qPrintable(r.err));
        QVERIFY(cli({"dump", adj, "AAPL"})
                    .out.contains("2024-01-02,00:00:00,187.15,188.44,183.89,"
                                  "184.29,8248870,0\n"));
        QVERIFY(!cli({"list", adj}).out.contains("BHP"));
        QCOMPARE(cli({"import-csv", "--close", "open", csv, adj}).status, 2);

        // The same header on standard input.
        const QString one = m_tmp.filePath("by-header/one");
        r = cli({"import", one, "MSFT", "Microsoft"},
                "Date,Open,High,Low,Close,Adj Close,Volume\n2024-01-02,373.86,375.9,366.77,370.87,"
                "368.17,2525860\n");
        QCOMPARE(r.status, 0);
        QCOMPARE(cli({"dump", one, "MSFT"}).out,
                 QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                "2024-01-02,00:00:00,373.86,375.9,366.77,370.87,2525860,0\n"));
        r = cli({"import", m_tmp.filePath("by-header/none"), "X", "X"},
                "Date,Open,High,Low,Close,Dividends\n2024-01-02,1,2,0.5,1.5,0\n");
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith("tarnwick-cli: line 1: unknown column name Dividends"),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(m_tmp.filePath("by-header/none")));
    }

    // Input that cannot be read is a failure with its reason, never an import of what came before
    // it (a directory as standard input once made an empty security and said nothing).
    void importUnreadableInput()
    {
        const QString dir = m_tmp.filePath("unreadable");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_HOME"), home().path());
        p.setProcessEnvironment(env);
        p.setStandardInputFile(m_tmp.path()); // a directory: read() fails with EISDIR
        p.start(QStringLiteral(TARNWICK_CLI), {"import", dir, "SYM", "Name"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 QStringLiteral("tarnwick-cli: reading the rows: Is a directory, nothing was "
                                "imported\n"));
        QVERIFY(!QFile::exists(dir + "/F1.DAT"));
    }

    // A security holds 65,534 days: counted as days, whatever the order of the rows and however
    // often a day comes.
    void importDayLimit_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("repeated"); // the last day once more
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("status");
        QTest::newRow("one too many") << 65535 << false << false << 1;
        QTest::newRow("one too many, last first") << 65535 << false << true << 1;
        QTest::newRow("all, a day twice") << 65534 << true << false << 0;
        QTest::newRow("all, a day twice, last first") << 65534 << true << true << 0;
    }
    void importDayLimit()
    {
        QFETCH(int, days);
        QFETCH(bool, repeated);
        QFETCH(bool, reversed);
        QFETCH(int, status);
        QList<QByteArray> lines{"Date,Open,High,Low,Close,Volume"};
        for (int i = 0; i < days; ++i)
            lines << QDate(1900, 1, 1).addDays(i).toString(Qt::ISODate).toLatin1() + ",1,2,1,1.5,7";
        if (repeated)
            lines.append(lines.last());
        if (reversed)
            std::reverse(lines.begin() + 1, lines.end());
        const QString dir = m_tmp.filePath("limit");
        QDir(dir).removeRecursively();
        const Run r = cli({"import", dir, "LIM", "Limit"}, lines.join('\n') + '\n');
        QCOMPARE(r.status, status);
        if (status != 0) {
            QCOMPARE(r.err,
                     QStringLiteral("tarnwick-cli: 65535 days, a MetaStock security holds at "
                                    "most 65534, nothing was imported\n"));
            QVERIFY(!QFile::exists(dir + "/F1.DAT"));
        } else {
            QCOMPARE(cli({"dump", dir, "LIM"}).out.count('\n'), 1 + 65534);
        }
    }

    // The first and last dates the store gives back go in and come out again through dump,
    // export-csv and import-csv; a day outside them is refused with its line by import and
    // import-csv, and nothing is created for it.
    void importDateLimits_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("stored"); // the date as dump prints it; empty: refused
        QTest::addColumn<int>("line");
        const QByteArray head = "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,100\n";
        auto row = [](const char* date) { return QByteArray(date) + ",1,2,0.5,1.5,100\n"; };
        QTest::newRow("first day") << head + row("1900-01-01") << "1900-01-01" << 3;
        QTest::newRow("first day, yyyymmdd") << head + row("19000101") << "1900-01-01" << 3;
        QTest::newRow("last day") << head + row("2899-12-31") << "2899-12-31" << 3;
        QTest::newRow("last day, yyyymmdd") << head + row("28991231") << "2899-12-31" << 3;
        QTest::newRow("last day, first line") << row("2899-12-31") << "2899-12-31" << 1;
        QTest::newRow("day after the last") << head + row("2900-01-01") << "" << 3;
        QTest::newRow("day after the last, yyyymmdd") << head + row("29000101") << "" << 3;
        QTest::newRow("day after the last, first line") << row("2900-01-01") << "" << 1;
        QTest::newRow("day after the last, after the header")
            << "Date,Open,High,Low,Close,Volume\n" + row("2900-01-01") << "" << 2;
        QTest::newRow("3000-01-01") << head + row("3000-01-01") << "" << 3;
        QTest::newRow("3577-12-31") << head + row("3577-12-31") << "" << 3;
        QTest::newRow("day before the first") << head + row("1899-12-31") << "" << 3;
    }
    void importDateLimits()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, stored);
        QFETCH(int, line);
        const QString base = m_tmp.filePath("date-limits/") + QTest::currentDataTag();
        const QString one = base + "/import", csv = base + "/csv", many = base + "/import-csv";
        QVERIFY(QDir().mkpath(csv));
        QFile file(csv + "/Limit.LIM.csv");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rows);
        file.close();
        const QString date = QString::fromLatin1(rows.split('\n').at(line - 1).split(',').first());
        Run r = cli({"import", one, "LIM", "Limit"}, rows);
        Run c = cli({"import-csv", csv, many});
        if (stored.isEmpty()) {
            QCOMPARE(r.status, 1);
            QCOMPARE(r.err, QStringLiteral("tarnwick-cli: line %1: %2 cannot be stored: MetaStock "
                                           "files hold dates from 1900-01-01 to 2899-12-31, "
                                           "nothing was imported\n")
                                .arg(line)
                                .arg(date));
            QVERIFY(!QFile::exists(one));
            QCOMPARE(c.status, 1);
            QCOMPARE(c.out, QStringLiteral("0 files imported, 1 skipped\n"));
            QCOMPARE(c.err,
                     QStringLiteral("tarnwick-cli: skipped %1/Limit.LIM.csv line %2: the date %3 "
                                    "cannot be stored in a MetaStock file (1900-01-01 to "
                                    "2899-12-31)\n")
                         .arg(csv)
                         .arg(line)
                         .arg(QDate::fromString(date.size() == 8 ? date : QString(date).remove('-'),
                                                "yyyyMMdd")
                                  .toString(Qt::ISODate)));
            QCOMPARE(cli({"list", many}).out, QString());
            QVERIFY(!QFile::exists(many + "/F1.DAT"));
            return;
        }
        QCOMPARE(r.status, 0);
        QCOMPARE(c.status, 0);
        const QString dump = cli({"dump", one, "LIM"}).out;
        QVERIFY2(dump.contains(u'\n' + stored + ",00:00:00,1,2,0.5,1.5,100,0\n"), qPrintable(dump));
        QCOMPARE(cli({"dump", many, "LIM"}).out, dump);
        const QString first = line == 1 || stored < "2024" ? stored : QStringLiteral("2024-01-02");
        const QString last = line == 1 || stored > "2024" ? stored : QStringLiteral("2024-01-02");
        QCOMPARE(cli({"list", one}).out.section(',', 3, 4), first + ',' + last);
        QCOMPARE(cli({"check", one}).status, 0);
        // Out through the export and in again: the same records.
        const QString exported = base + "/export", again = base + "/again";
        QVERIFY(QDir().mkpath(exported));
        QCOMPARE(cli({"export-csv", one, exported}).status, 0);
        QCOMPARE(cli({"import-csv", exported, again}).status, 0);
        QCOMPARE(cli({"dump", again, "LIM"}).out, dump);
    }

    // An input without rows makes no empty security, into a new folder or an existing one.
    void importWithoutRows_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << "no rows in the input";
        QTest::newRow("blank lines") << QByteArray("\n \r\n\t\n") << "no rows in the input";
        QTest::newRow("header alone")
            << QByteArray("Date,Open,High,Low,Close,Volume\n") << "no rows after the header";
        QTest::newRow("header, blank lines")
            << QByteArray("Date,Open,High,Low,Close,Volume\n\n\n") << "no rows after the header";
        QTest::newRow("byte order mark alone")
            << QByteArray("\xEF\xBB\xBF") << "no rows in the input";
    }
    void importWithoutRows()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, why);
        const QString message = "tarnwick-cli: " + why +
                                ", nothing was imported ('tarnwick-cli create' makes an empty "
                                "security)\n";
        const QString dir = m_tmp.filePath("no-rows/") + QTest::currentDataTag();
        Run r = cli({"import", dir + "/new", "NEW", "New"}, input);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, message);
        QVERIFY(!QFileInfo::exists(dir + "/new"));
        // Into a folder that holds a security: neither it nor a new one changes.
        QCOMPARE(cli({"import", dir + "/old", "OLD", "Old"}, "2024-01-02,1,2,0.5,1.5,10\n").status,
                 0);
        const QMap<QString, QByteArray> before = allFolderBytes(dir + "/old");
        for (const char* symbol : {"OLD", "NEW"}) {
            r = cli({"import", dir + "/old", symbol, "X"}, input);
            QCOMPARE(r.status, 1);
            QCOMPARE(r.err, message);
        }
        QCOMPARE(allFolderBytes(dir + "/old"), before);
    }

    // create makes an empty daily security, keeping the first date a download starts from; a
    // date the store cannot give back, or one that is not yyyy-mm-dd, is a usage error that
    // creates nothing.
    void createEmptySecurity_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // the first date listed, or what standard error says
        QTest::newRow("no first date") << QStringList{} << 0 << "";
        QTest::newRow("first date")
            << QStringList{"--first-date", "2020-06-01"} << 0 << "2020-06-01";
        QTest::newRow("first date, one argument")
            << QStringList{"--first-date=2020-06-01"} << 0 << "2020-06-01";
        QTest::newRow("first storable day")
            << QStringList{"--first-date", "1900-01-01"} << 0 << "1900-01-01";
        QTest::newRow("last storable day")
            << QStringList{"--first-date", "2899-12-31"} << 0 << "2899-12-31";
        QTest::newRow("leap day") << QStringList{"--first-date", "2024-02-29"} << 0 << "2024-02-29";
        QTest::newRow("day after the last")
            << QStringList{"--first-date", "2900-01-01"} << 2
            << "tarnwick-cli create: --first-date 2900-01-01 cannot be stored: MetaStock files "
               "hold dates from 1900-01-01 to 2899-12-31";
        QTest::newRow("day before the first") << QStringList{"--first-date", "1899-12-31"} << 2
                                              << "--first-date 1899-12-31 cannot be stored";
        QTest::newRow("no leap day") << QStringList{"--first-date", "2023-02-29"} << 2
                                     << "--first-date is a date yyyy-mm-dd, not '2023-02-29'";
        QTest::newRow("one digit short")
            << QStringList{"--first-date", "2024-1-05"} << 2 << "not '2024-1-05'";
        QTest::newRow("yyyymmdd") << QStringList{"--first-date", "20240105"} << 2
                                  << "not '20240105'";
        QTest::newRow("a blank after it")
            << QStringList{"--first-date", "2024-01-05 "} << 2 << "not '2024-01-05 '";
        QTest::newRow("empty") << QStringList{"--first-date", ""} << 2 << "not ''";
        QTest::newRow("value missing") << QStringList{"--first-date"} << 2 << "first-date";
        QTest::newRow("an option of another command")
            << QStringList{"--correct-from", "2020-06-01"} << 2 << "correct-from";
    }
    void createEmptySecurity()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString dir = m_tmp.filePath("create/") + QTest::currentDataTag();
        Run r = cli(QStringList{"create", dir, "NEW", "New One"} + options);
        QCOMPARE(r.status, status);
        if (status != 0) {
            QVERIFY2(r.err.contains(said), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(dir));
            return;
        }
        QCOMPARE(r.err, QString());
        QCOMPARE(cli({"list", dir}).out,
                 QStringLiteral("NEW,New One,D,%1,,F1.DAT,7,0\n").arg(said));
        QCOMPARE(cli({"dump", dir, "NEW"}).out,
                 QStringLiteral("date,time,open,high,low,close,volume,openint\n"));
        QCOMPARE(cli({"check", dir}).status, 0);
        // A download asks from the first date, else from Download/HistoryStart.
        r = cli({"download", dir, "--dry-run"});
        if (said < "2899")
            QVERIFY2(
                r.out.startsWith("NEW\tfrom " + (said.isEmpty() ? "1900-01-01" : said) + " to "),
                qPrintable(r.out));
        // A second one of the symbol is refused, the first left as it was.
        const QMap<QString, QByteArray> before = allFolderBytes(dir);
        r = cli({"create", dir, "NEW", "Other"});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, "tarnwick-cli: Security NEW already exists in " + dir + '\n');
        QCOMPARE(allFolderBytes(dir), before);
        // Rows imported later go into it.
        QCOMPARE(cli({"import", dir, "NEW", "x"}, "2024-01-02,1,2,0.5,1.5,10\n").status, 0);
        QVERIFY(cli({"list", dir}).out.endsWith(",2024-01-02,F1.DAT,7,1\n"));
    }

    // A value is refused when a data file cannot hold it, read the plain way or the general one:
    // the largest MBF goes in, the next float (2^127) does not.
    void importValueLimits_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("stored");
        QTest::newRow("largest") << QByteArray("1.7014117e38") << true;
        QTest::newRow("largest, plain digits")
            << QByteArray("170141173319264429905852091742258462720") << true;
        QTest::newRow("2^127") << QByteArray("1.7014118e38") << false;
        QTest::newRow("2^127, plain digits")
            << QByteArray("170141183460469231731687303715884105728") << false;
        QTest::newRow("-2^127") << QByteArray("-1.7014118e38") << false;
        QTest::newRow("1e39") << QByteArray("1e39") << false;
        QTest::newRow("inf") << QByteArray("inf") << false;
    }
    void importValueLimits()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, stored);
        // After a first row, read the plain way when it can be; as the first line, the general way.
        for (const QByteArray& before : {QByteArray("2024-01-02,1,2,0.5,1.5,10\n"), QByteArray()}) {
            const QString dir =
                m_tmp.filePath("values/%1-%2").arg(QTest::currentDataTag()).arg(before.size());
            const Run r =
                cli({"import", dir, "V", "V"}, before + "2024-01-03,1,2,0.5,1.5," + value + '\n');
            if (stored) {
                QCOMPARE(r.status, 0);
                QVERIFY(cli({"dump", dir, "V"})
                            .out.contains("\n2024-01-03,00:00:00,1,2,0.5,1.5,1701411"));
                continue;
            }
            QCOMPARE(r.status, 1);
            QCOMPARE(r.err, QStringLiteral("tarnwick-cli: line %1: volume %2 cannot be stored in a "
                                           "MetaStock file, nothing was imported\n")
                                .arg(before.isEmpty() ? 1 : 2)
                                .arg(QString::fromLatin1(value)));
            QVERIFY(!QFileInfo::exists(dir));
        }
    }

    // Volumes and open interest are counts: dump prints them in full, never in exponent form, as
    // the shortest text that reads back as the stored value.
    void dumpPrintsCountsInFull_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the value imported as volume and open interest
        QTest::addColumn<QString>("printed");
        QTest::newRow("100000") << QByteArray("100000") << "100000";
        QTest::newRow("1500000") << QByteArray("1.5e6") << "1500000";
        QTest::newRow("2^24 - 1") << QByteArray("16777215") << "16777215";
        QTest::newRow("2^24") << QByteArray("16777216") << "16777216";
        QTest::newRow("2^24 + 1, stored as 2^24") << QByteArray("16777217") << "16777216";
        QTest::newRow("1e20") << QByteArray("1e20") << "100000002004087734272";
        QTest::newRow("0.001") << QByteArray("0.001") << "0.001";
        QTest::newRow("just under 0.001") << QByteArray("0.0009765625") << "0.0009765625";
        QTest::newRow("1e-30") << QByteArray("1e-30") << "0.000000000000000000000000000001";
        QTest::newRow("fraction") << QByteArray("1234.5") << "1234.5";
        QTest::newRow("negative") << QByteArray("-2e6") << "-2000000";
        QTest::newRow("zero") << QByteArray("0") << "0";
    }
    void dumpPrintsCountsInFull()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, printed);
        const QString dir = m_tmp.filePath("counts/") + QTest::currentDataTag();
        QCOMPARE(cli({"import", dir, "C", "C"},
                     "Date,Open,High,Low,Close,Volume,OpenInterest\n2024-01-02,1,2,0.5,1.5," +
                         stored + ',' + stored + '\n')
                     .status,
                 0);
        QCOMPARE(cli({"dump", dir, "C"}).out,
                 QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                "2024-01-02,00:00:00,1,2,0.5,1.5,%1,%1\n")
                     .arg(printed));
    }

    // The forms the general number reader takes still import (and read the same), next to the
    // plain ones read without it.
    void importOddNumbers()
    {
        const QString dir = m_tmp.filePath("odd-numbers");
        const Run r = cli({"import", dir, "ODD", "Odd"}, "Date,Open,High,Low,Close,Volume\n"
                                                         " 2024-01-02 , +1.5 ,2E1, .5 ,5.,1e3\n"
                                                         "2024/01/03,1,2,0.5,1.5,10\n");
        QCOMPARE(r.status, 0);
        QCOMPARE(cli({"dump", dir, "ODD"}).out,
                 QStringLiteral("date,time,open,high,low,close,volume,openint\n"
                                "2024-01-02,00:00:00,1.5,20,0.5,5,1000,0\n"
                                "2024-01-03,00:00:00,1,2,0.5,1.5,10,0\n"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

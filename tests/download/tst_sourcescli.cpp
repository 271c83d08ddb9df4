// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli download with the chart service turning it away and Tiingo behind it, end to end
// through the program; the token never shows in what a run prints or logs.
#include "store/CliRuns.h"
#include "support/FakeChartService.h"
#include "support/FakeTiingoService.h"
#include "support/TestFolders.h"

#include <QRegularExpression>
#include <QTest>

using namespace cliruns;
using Row = FakeQuoteService::DailyRow;

namespace {

const QByteArray Token = "tk-5e3f9a1c-SECRET-77b0";

// The settings a run reads: Tiingo's address and token besides the home's own.
void configure(const Home& home, const QString& tiingoUrl, const QByteArray& token)
{
    QFile conf(QDir(home.path()).filePath("Tarnwick.conf"));
    QVERIFY(conf.open(QIODevice::Append));
    conf.write("[Services]\nTiingoUrl=" + tiingoUrl.toLatin1() + "\nTiingoToken=" + token + '\n');
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSourcesCli : public QObject
{
    Q_OBJECT
    // Three securities stored up to ten days back; Tiingo serves the last forty days of each,
    // the stored ones as stored. The chart service sends a web page for everything.
    struct Setup
    {
        QTemporaryDir tmp;
        FakeChartService chart;
        FakeTiingoService tiingo{Token};
        QString dir;
        QHash<QString, QList<Row>> served;
    };
    void setUp(Setup& s)
    {
        const QDate today = QDate::currentDate();
        s.dir = s.tmp.filePath("us");
        s.chart.setBlocked(true);
        double start = 40;
        for (const char* symbol : {"AAPL", "MSFT", "BRK-B"}) {
            const QList<Row> days =
                FakeQuoteService::generateDays(today.addDays(-40), today, start);
            start += 35;
            QList<Row> stored;
            for (const Row& r : days)
                if (r.date <= today.addDays(-10))
                    stored.append(r);
            addSecurity(s.dir, symbol, stored);
            s.tiingo.setDays(symbol, FakeTiingoService::daysFrom(days));
            s.served.insert(symbol, days);
        }
    }

private Q_SLOTS:
    // Every security comes from Tiingo: exactly its days in the folder, "OK via tiingo", exit 0.
    void chartBlockedTiingoDelivers()
    {
        Setup s;
        setUp(s);
        const Home home;
        configure(home, s.tiingo.baseUrl(), Token);
        const QString log = s.tmp.filePath("run.log");
        const Run r = cli(home, {"download", s.dir, "--source", "chart,tiingo", "--chart-url",
                                 s.chart.baseUrl(), "--log", log});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.section('\n', 0, 2),
                 QStringLiteral("AAPL\tOK via tiingo\nMSFT\tOK via tiingo\nBRK-B\tOK via tiingo"));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(s.chart.service().requests().size(), 3);
        QCOMPARE(readAll(log).count("\tOK via tiingo\n"), 3);

        const IndependentReader::Folder folder = IndependentReader::read(s.dir);
        QVERIFY2(folder.clean(), qPrintable(folder.problems.join('\n')));
        for (const QString& symbol : QStringList{"AAPL", "MSFT", "BRK-B"}) {
            const IndependentReader::Security* sec = folder.find(symbol);
            QVERIFY(sec);
            const QList<Row>& days = s.served[symbol];
            QCOMPARE(sec->rows.size(), days.size());
            for (int i = 0; i < days.size(); ++i) {
                const auto& got = sec->rows[i];
                QCOMPARE(got.date, qint32(days[i].date.year() * 10000 + days[i].date.month() * 100 +
                                          days[i].date.day()));
                QCOMPARE(float(got.open), float(days[i].open));
                QCOMPARE(float(got.high), float(days[i].high));
                QCOMPARE(float(got.low), float(days[i].low));
                QCOMPARE(float(got.close), float(days[i].close));
                QCOMPARE(got.volume, double(days[i].volume));
            }
        }
    }

    // Only the chart service, and it sends web pages: nothing fetched, exit 4, Blocked said.
    void chartBlockedAlone()
    {
        Setup s;
        setUp(s);
        const Home home;
        const auto before = state(s.dir);
        const Run r =
            cli(home, {"download", s.dir, "--source", "chart", "--chart-url", s.chart.baseUrl()});
        QCOMPARE(r.status, 4);
        QVERIFY2(r.out.startsWith("AAPL\tNo Data\tBlocked\n"), qPrintable(r.out));
        QVERIFY2(r.err.contains("3 securities: 127.0.0.1: Blocked (the service sent a web page, "
                                "not data)"),
                 qPrintable(r.err));
        QVERIFY2(state(s.dir) == before, qPrintable(snapshotDifference(before, state(s.dir))));
    }

    // The token in the settings (accepted, refused, or asked of a source that is not reached)
    // appears nowhere: not on standard output or error, not in the log, not in an address.
    void tokenNeverShown_data()
    {
        QTest::addColumn<QByteArray>("accepted");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("accepted") << Token << QStringList{};
        QTest::newRow("refused") << QByteArray("another-token") << QStringList{};
        QTest::newRow("dry run") << Token << QStringList{"--dry-run"};
        QTest::newRow("tiingo first, history") << Token << QStringList{"@history"};
    }
    void tokenNeverShown()
    {
        QFETCH(QByteArray, accepted);
        QFETCH(QStringList, extra);
        Setup s;
        setUp(s);
        FakeTiingoService tiingo(accepted);
        for (auto it = s.served.cbegin(); it != s.served.cend(); ++it)
            tiingo.setDays(it.key(), FakeTiingoService::daysFrom(it.value()));
        const Home home;
        configure(home, tiingo.baseUrl(), Token);
        const QString log = s.tmp.filePath("run.log");
        Run r;
        if (extra == QStringList{"@history"}) {
            const QDate today = QDate::currentDate();
            r = cli(home, {"history", "AAPL", today.addDays(-5).toString(Qt::ISODate),
                           today.toString(Qt::ISODate), "--source", "tiingo"});
            QCOMPARE(r.status, 0);
        } else {
            r = cli(home, QStringList{"download", s.dir, "--source", "chart,tiingo", "--chart-url",
                                      s.chart.baseUrl(), "--log", log} +
                              extra);
            QVERIFY2(r.status == (accepted == Token ? 0 : 4), qPrintable(r.err));
        }
        if (accepted != Token)
            QCOMPARE(r.err.count("tiingo skipped for the rest of the run"), 1);
        const QByteArray secret = Token;
        QVERIFY2(!r.out.toUtf8().contains(secret), qPrintable(r.out));
        QVERIFY2(!r.err.toUtf8().contains(secret), qPrintable(r.err));
        QVERIFY(!readAll(log).contains(secret));
        QVERIFY(!readAll(log).contains(secret.mid(3, 8))); // nor a part of it
        for (const QString& line : tiingo.service().requests())
            QVERIFY(!line.toUtf8().contains(secret));
        for (const QString& name : QDir(s.dir).entryList(QDir::Files | QDir::Hidden))
            QVERIFY(!readAll(QDir(s.dir).filePath(name)).contains(secret));
    }

    // The dry run ends with a line for each source: the requests it would make and whether they
    // fit its budget. A real run keeps what it spent for the next one.
    void dryRunBudgetLines()
    {
        Setup s;
        setUp(s);
        const Home home;
        configure(home, s.tiingo.baseUrl(), Token);
        const QStringList common{"download",     s.dir,         "--source",
                                 "tiingo,chart", "--chart-url", s.chart.baseUrl()};
        Run r = cli(home, common + QStringList{"--dry-run"});
        QCOMPARE(r.status, 0);
        QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5); // three securities, two sources
        QCOMPARE(lines[3], QStringLiteral("tiingo: 3 requests, fits (50 an hour: 0 used; 1000 a "
                                          "day: 0 used; 500 symbols a month: 0 used)"));
        QCOMPARE(lines[4], QStringLiteral("chart: 0 requests, fits (no budget)"));
        QVERIFY(s.tiingo.service().requests().isEmpty());

        r = cli(home, common);
        QCOMPARE(r.status, 0);
        QCOMPARE(s.tiingo.service().requests().size(), 3);
        // Kept in the settings (counted in the day the requests were made, whichever that was).
        QVERIFY(QRegularExpression("\\ntiingo\\\\Day=\\S+ [1-3]\\n")
                    .match(QString::fromUtf8(readAll(QDir(home.path()).filePath("Tarnwick.conf"))))
                    .hasMatch());
        r = cli(home, common + QStringList{"--dry-run"});
        lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        // Up to date now: nothing planned, three spent (unless the hour turned meanwhile).
        QVERIFY2(QRegularExpression("^tiingo: 0 requests, fits \\(50 an hour: [03] used; 1000 a "
                                    "day: [03] used; 500 symbols a month: [03] used\\)$")
                     .match(lines[3])
                     .hasMatch(),
                 qPrintable(lines[3]));

        // A day's limit set lower than the plan: it does not fit, and says when it refills.
        QFile conf(QDir(home.path()).filePath("Tarnwick.conf"));
        QVERIFY(conf.open(QIODevice::Append));
        conf.write("[Budgets]\ntiingo\\RequestsPerDay=2\n");
        conf.close();
        r = cli(home, {"download", s.dir, "--source", "tiingo", "--correct-from",
                       QDate::currentDate().addDays(-3).toString(Qt::ISODate), "--dry-run"});
        lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4); // tiingo alone
        QVERIFY2(QRegularExpression("^tiingo: 3 requests, does not fit \\(2 a day: [03] used, "
                                    "refills \\d{4}-\\d\\d-\\d\\d 00:00 UTC\\)$")
                     .match(lines[3])
                     .hasMatch(),
                 qPrintable(lines[3]));
    }

    void badSourceList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << "chart,yahoo"
                                 << "--source: unknown source 'yahoo'";
        QTest::newRow("twice") << "tiingo,chart,tiingo"
                               << "--source: source 'tiingo' is named";
        QTest::newRow("empty") << ","
                               << "--source: no source named";
        QTest::newRow("url of a source not listed") << "tiingo"
                                                    << "--chart-url is for --source chart";
    }
    void badSourceList()
    {
        QFETCH(QString, list);
        QFETCH(QString, message);
        const Home home;
        QTemporaryDir tmp;
        const Run r = cli(
            home, {"download", tmp.path(), "--source", list, "--chart-url", "http://127.0.0.1:1"});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSourcesCli)
#include "tst_sourcescli.moc"

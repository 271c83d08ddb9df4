// tarnwick-cli and the events of a chart answer.
#include "support/FakeChartService.h"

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

Run cli(const QStringList& args)
{
    // A home of its own, without request pacing: the service is on loopback.
    static QTemporaryDir home;
    QFile conf(home.filePath("Tarnwick.conf"));
    if (!conf.exists() && conf.open(QIODevice::WriteOnly))
        conf.write("[Network]\nRequestsPerSecondPerHost=0\n");
    conf.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARNWICK_CLI), args);
    // The event loop keeps running so the service in this process can answer.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestSplitCli : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The events follow the rows, within the days asked for.
    void historyEvents()
    {
        FakeChartService chart;
        FakeChartService::Security s;
        s.bars = {{QDate(2024, 5, 9), 40, 41, 39, 40.5, 100},
                  {QDate(2024, 5, 10), 41, 42, 40, 41.5, 100},
                  {QDate(2024, 6, 10), 4.2, 4.3, 4.1, 4.25, 1000}};
        s.splits = {{QDate(2024, 6, 10), 10, 1}};
        s.dividends = {{QDate(2024, 5, 10), 0.13}, {QDate(2023, 11, 10), 0.12}};
        chart.setSecurity("NVDA", s);
        const QStringList args{"history",    "NVDA",        "2024-05-01",
                               "2024-06-30", "--chart-url", chart.baseUrl()};
        Run r = cli(args + QStringList{"--events"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("date,open,high,low,close,volume\n"
                                       "2024-06-10,4.2,4.3,4.1,4.25,1000\n"
                                       "2024-05-10,4.1,4.2,4,4.15,1000\n"
                                       "2024-05-09,4,4.1,3.9,4.05,1000\n"
                                       "split,2024-06-10,10:1\n"
                                       "dividend,2024-05-10,0.13\n"));
        r = cli(args);
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.contains("split"));
    }
};

QTEST_GUILESS_MAIN(TestSplitCli)
#include "tst_splitcli.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli and the events of a chart answer.
#include "common/LocaleDates.h"
#include "support/FakeChartService.h"
#include "support/TestFolders.h"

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

Run cli(const QStringList& args, const QByteArray& fault = {})
{
    // A home of its own, without request pacing: the service is on loopback.
    static QTemporaryDir home;
    QFile conf(home.filePath("Tarnwick.conf"));
    if (!conf.exists() &&
        conf.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        conf.write("[Network]\nRequestsPerSecondPerHost=0\n");
    conf.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_HOME"), home.path());
    if (!fault.isEmpty())
        env.insert(QStringLiteral("TARNWICK_TEST_FAULT"), QString::fromLatin1(fault));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARNWICK_CLI), args);
    // The event loop keeps running so the service in this process can answer.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QStringList records(const QString& dir)
{
    return storedRecords(dir, "X");
}

} // namespace

class TestSplitCli : public QObject
{
    Q_OBJECT
    // A security stored up to three trading days back that split 4:1 the day before the last:
    // the service's days end today, as the tool runs on the real calendar.
    struct SplitFolder
    {
        FakeChartService chart;
        QTemporaryDir tmp;
        QList<QDate> days;
        QString before;
        QStringList old;
        QStringList args;
    };
    void splitFolder(SplitFolder& f)
    {
        const QDate today = QDate::currentDate();
        for (QDate d = today.addDays(-40); d <= today; d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                f.days << d;
        const QDate split = f.days[f.days.size() - 2];
        FakeChartService::Security s;
        s.splits = {{split, 4, 1}};
        for (int i = 0; i < f.days.size(); ++i) {
            const double c = (120 + 0.12 * i) / (f.days[i] >= split ? 4 : 1);
            s.bars.append({f.days[i], c, c, c, c, 1000 + i});
        }
        f.chart.setSecurity("X", s);
        f.before = f.tmp.filePath("before");
        addSecurity(f.before, "X", {}, dateToDateNumber(f.days.first()));
        f.args = QStringList{"download", "--source", "chart", "--chart-url", f.chart.baseUrl()};
        f.chart.setToday(f.days[f.days.size() - 3]);
        QCOMPARE(cli(f.args + QStringList{f.before}).status, 0);
        f.old = records(f.before);
        QCOMPARE(f.old.size(), f.days.size() - 2);
        f.chart.setToday(today);
    }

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

    // The split is reported on the result line and in the log; with --no-split-adjust it is
    // not applied.
    void reportedAndLogged_data()
    {
        QTest::addColumn<bool>("adjust");
        QTest::newRow("adjusted") << true;
        QTest::newRow("--no-split-adjust") << false;
    }
    void reportedAndLogged()
    {
        QFETCH(bool, adjust);
        SplitFolder f;
        splitFolder(f);
        if (QTest::currentTestFailed())
            return;
        const QString log = f.tmp.filePath("run.log");
        const QString note = QStringLiteral("split 4:1 on %1: %2 earlier records ")
                                 .arg(f.days[f.days.size() - 2].toString(Qt::ISODate))
                                 .arg(f.old.size()) +
                             (adjust ? "adjusted" : "not adjusted (adjusting for splits is off)");
        const Run r = cli(f.args + QStringList{f.before, "--log", log} +
                          (adjust ? QStringList{} : QStringList{"--no-split-adjust"}));
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("X\tOK\t%1: %2\n")
                                      .arg(adjust ? "SplitAdjusted" : "SplitNotAdjusted", note)),
                 qPrintable(r.out));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(file.readAll()).contains(note), qPrintable(log));
        const QStringList now = records(f.before);
        QCOMPARE(now.size(), f.days.size());
        QCOMPARE(now.mid(0, f.old.size()) == f.old, !adjust);
    }

    // A crash at any point of the commit that adjusts the history and adds the new days leaves
    // the security as it was or as it is after the run, nothing between.
    void crashWhileAdjusting()
    {
        SplitFolder f;
        splitFolder(f);
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir& tmp = f.tmp;
        const QString& before = f.before;
        const QStringList& old = f.old;
        const QStringList& args = f.args;
        const QList<QDate>& days = f.days;
        const QString after = tmp.filePath("after");
        copyFolder(before, after);
        const Run counted = cli(args + QStringList{after}, "count");
        QCOMPARE(counted.status, 0);
        const QStringList adjusted = records(after);
        QCOMPARE(adjusted.size(), days.size());
        QVERIFY(adjusted.first() != old.first());
        bool ok = false;
        const int calls = counted.err.section("tarnwick-store: ", 1).section(' ', 0, 0).toInt(&ok);
        QVERIFY2(ok && calls > 0, qPrintable(counted.err));

        int crashed = 0;
        for (int k = 1; k <= calls; ++k) {
            const QString dir = tmp.filePath(QStringLiteral("crash%1").arg(k));
            copyFolder(before, dir);
            const Run r = cli(args + QStringList{dir}, QByteArray::number(k) + ":crash");
            crashed += r.status == 137 ? 1 : 0;
            const QStringList now = records(dir); // the reader finishes or drops the commit
            QVERIFY2(now == old || now == adjusted,
                     qPrintable(QStringLiteral("crash at call %1").arg(k)));
        }
        QVERIFY(crashed > 0);
    }
};

QTEST_GUILESS_MAIN(TestSplitCli)
#include "tst_splitcli.moc"

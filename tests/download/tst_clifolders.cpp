// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/DownloaderDialog.h"
#include "support/Controls.h"
#include "support/FakeChartService.h"
#include "support/RunProgram.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"

#include "store/MetaStockReader.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

namespace {

using Run = ProgramRun;

// tarnwick-cli in the test's installation folder (TARNWICK_HOME is inherited), waited for with
// the event loop running so that the fake service in this process answers.
Run cli(const QStringList& args, const QString& cwd = {})
{
    return runProgram(QStringLiteral(TARNWICK_CLI), args, {}, cwd);
}

qint32 lastDate(const QString& dir, const QString& symbol)
{
    ms::MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol.toStdString());
    return r.SecurityLastDate();
}

} // namespace

class TestCliFolders : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;

    QString path(const QString& name) const { return m_home->file(name); }

private Q_SLOTS:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        deleteTopLevelWindows();
        m_home.reset();
    }

    // folders add A B, then download without a folder updates both; the window lists them.
    void addThenDownload()
    {
        // The tool's own clock is the real one.
        const QDate today = QDate::currentDate();
        const QList<FakeQuoteService::DailyRow> days =
            FakeQuoteService::generateDays(today.addDays(-40), today);
        FakeChartService service;
        service.setToday(today);
        FakeChartService::Security served;
        served.bars = FakeChartService::barsFrom(days);
        const QString a = path("A"), b = path("B");
        addSecurity(a, "IBM", days.mid(0, 10));
        addSecurity(b, "BHP.AX", days.mid(0, 12));
        service.setSecurity("IBM", served);
        service.setSecurity("BHP.AX", served);

        // No installation folder yet: the first add makes it, as a first start would.
        QVERIFY(!QFile::exists(path("symbols.mdb")));
        Run r = cli({"folders", "add", a, "B/"}, m_home->path());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, "added " + a + "\nadded " + b + "\n");
        QCOMPARE(r.err, QString());
        r = cli({"folders"});
        QCOMPARE(r.out, a + '\n' + b + '\n');

        r = cli({"download", "--chart-url", service.baseUrl()});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out,
                 QStringLiteral("IBM\tOK\nBHP.AX\tOK\n"
                                "Completed : 2    |    Upto Date : 0    |    No Data : 0\n"));
        const qint32 last = days.last().date.toString("yyyyMMdd").toInt();
        QCOMPARE(lastDate(a, "IBM"), last);
        QCOMPARE(lastDate(b, "BHP.AX"), last);

        DownloaderDialog w;
        w.show();
        auto* folders = child<QListWidget>(&w, "folderList");
        QTRY_COMPARE(folders->count(), 2);
        QCOMPARE(folders->item(0)->text(), a);
        QCOMPARE(folders->item(1)->text(), b);
    }

    void usageErrors()
    {
        Run r = cli({"folders", "add"});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err, QStringLiteral("tarnwick-cli folders: add expects DIR...\n"
                                       "Try 'tarnwick-cli folders --help'.\n"));
        r = cli({"folders", "list", path("us")});
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.startsWith("tarnwick-cli folders: expects add or remove, not 'list'\n"));
        QVERIFY(!QFile::exists(path("symbols.mdb")));
        r = cli({"folders"}); // nothing remembered is no failure
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString());
        QVERIFY(r.err.contains("tarnwick-cli folders add DIR"));
    }

    void downloadWithNoneRemembered()
    {
        Run r = cli({"download"});
        QCOMPARE(r.status, 5);
        QVERIFY2(r.err.contains("none remembered; add one with 'tarnwick-cli folders add DIR'"),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
        // An empty list is the same.
        QDir().mkpath(m_home->path());
        SymbolDatabase::create(path("symbols.mdb"), "806PLOVER270", {});
        QCOMPARE(cli({"download", "--dry-run"}).status, 5);
        // A list that cannot be read says why.
        QFile conf(path("Tarnwick.conf"));
        QVERIFY(conf.open(QIODevice::Append));
        conf.write("[Database]\nSymbolDatabasePassword=wrong\n");
        conf.close();
        r = cli({"download"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith("tarnwick-cli download: cannot read the remembered folders: "),
                 qPrintable(r.err));
        QCOMPARE(cli({"folders"}).status, 1);
        QCOMPARE(cli({"folders", "add", m_home->path()}).status, 1);
    }

    void addAndRemove_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("listed");
        const QString noFiles = ": no MetaStock files (MASTER, EMASTER or XMASTER)\n";
        QTest::newRow("add") << QStringList{"add", "@us", "@in", "@us/", "@link"} << 0
                             << "added @us\nadded @in\nalready listed: @us\nalready listed: @us\n"
                             << "" << QStringList{"@us", "@in"};
        QTest::newRow("add what is no MetaStock folder")
            << QStringList{"add", "@plain", "@nowhere", "@file", "@us"} << 1 << "added @us\n"
            << "tarnwick-cli: @plain" + noFiles + "tarnwick-cli: @nowhere: no such folder\n" +
                   "tarnwick-cli: @file: not a folder\n"
            << QStringList{"@us"};
        // By a link to it, by its text when it is gone from the disk.
        QTest::newRow("remove") << QStringList{"remove", "@link", "@gone"} << 0
                                << "removed @old-us\nremoved @gone\n"
                                << "" << QStringList{"@old-in"};
        QTest::newRow("remove a folder not listed")
            << QStringList{"remove", "@in", "@plain"} << 1 << "removed @old-in\n"
            << "tarnwick-cli: @plain: not in the list\n"
            << QStringList{"@old-us", "@gone"};
    }
    // What each folder came to, a line each; the list is changed only by the folders that can be.
    void addAndRemove()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QStringList, listed);
        const auto at = [this](QString s) { return s.replace("@", m_home->path() + "/"); };
        addSecurity(path("us"), "IBM", {});
        addSecurity(path("in"), "TCS.NS", {});
        QDir().mkpath(path("plain"));
        QFile(path("file")).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(path("us"), path("link")));
        const bool removing = args.first() != "add";
        if (removing) {
            QVERIFY(QDir().mkpath(m_home->path()));
            SymbolDatabase::create(path("symbols.mdb"), "806PLOVER270", {});
            // As the window stores them: the text the user typed.
            SymbolDatabase(path("symbols.mdb"), "806PLOVER270")
                .replaceFolders({path("us/"), path("in"), path("gone")});
        }
        QStringList arguments{"folders"};
        for (const QString& a : args)
            arguments << at(a);
        const Run r = cli(arguments);
        QCOMPARE(r.status, status);
        QString expectedOut = at(out), expectedErr = at(err);
        expectedOut.replace(path("old-us"), path("us/")).replace(path("old-in"), path("in"));
        QCOMPARE(r.out, expectedOut);
        QCOMPARE(r.err, expectedErr);
        QStringList expectedList;
        for (const QString& l : listed)
            expectedList
                << at(l).replace(path("old-us"), path("us/")).replace(path("old-in"), path("in"));
        QCOMPARE(SymbolDatabase(path("symbols.mdb"), "806PLOVER270").readFolders(), expectedList);
    }
};

QTEST_MAIN(TestCliFolders)
#include "tst_clifolders.moc"

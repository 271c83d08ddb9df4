// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SettingsStore.h"
#include "download/DownloadRun.h"
#include "shell/FirstStart.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestFirstStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillsAnEmptyInstallation()
    {
        TestHome home;
        QCOMPARE(prepareInstallation(), QStringList());
        // Only the user's database: the help and the tips are read where the program lies.
        QVERIFY(!QFile::exists(home.file("TIP.TXT")));
        QVERIFY(!QFile::exists(home.file("help")));
        SymbolDatabase db(home.file("symbols.mdb"), QStringLiteral("806PLOVER270"));
        QVERIFY(db.allSymbolsByExchange().size() > 200);

        // A second start keeps what is there, including the user's own rows.
        db.addSymbol({"My Own", "OWN", "Mine"});
        QCOMPARE(prepareInstallation(), QStringList());
        QCOMPARE(SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270")
                     .symbolsOfExchange("Mine")
                     .size(),
                 1);
    }

    void configuredPasswordKeysNewDatabase()
    {
        TestHome home;
        SettingsStore::save("Tarnwick", "Database", "SymbolDatabasePassword", "s3cret");
        QCOMPARE(prepareInstallation(), QStringList());
        QVERIFY_THROWS_EXCEPTION(SymbolDbError,
                                 SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270"));
        SymbolDatabase db; // the configured password
        QCOMPARE(db.readSettings().s2, 1);
    }

    void weekendSetting_data()
    {
        QTest::addColumn<qint16>("stored");
        QTest::addColumn<QString>("password"); // what the settings say at start-up
        QTest::addColumn<qint16>("expected");
        QTest::newRow("on") << qint16(1) << "806PLOVER270" << qint16(1);
        QTest::newRow("off") << qint16(0) << "806PLOVER270" << qint16(0);
        QTest::newRow("wrong password: stays off") << qint16(1) << "wrong" << qint16(0);
    }
    void weekendSetting()
    {
        QFETCH(qint16, stored);
        QFETCH(QString, password);
        QFETCH(qint16, expected);
        TestHome home;
        QCOMPARE(prepareInstallation(), QStringList());
        SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270").writeSettings({stored, 1});
        SettingsStore::save("Tarnwick", "Database", "SymbolDatabasePassword", password);
        DownloadRun run;
        readDatabaseSettings(run);
        QCOMPARE(run.weekendQuotes, expected != 0);
    }

    // The settings window offers 1 to 5 requests in flight: a stored value past either end is
    // brought back to the nearest one.
    void threadsSetting_data()
    {
        QTest::addColumn<qint32>("stored");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("one below the least") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("the least") << 1 << 1;
        QTest::newRow("the most") << 5 << 5;
        QTest::newRow("one past the most") << 6 << 5;
    }
    void threadsSetting()
    {
        QFETCH(qint32, stored);
        TestHome home;
        QCOMPARE(prepareInstallation(), QStringList());
        SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270").writeSettings({1, stored});
        DownloadRun run;
        run.threads = 3;
        readDatabaseSettings(run);
        QTEST(run.threads, "expected");
        QVERIFY(run.weekendQuotes);
    }

    // Odd states of the installation folder a first start meets: made by hand with a hidden file
    // in it, or holding the half-made database of a start that was stopped.
    void oddInstallationFolders_data()
    {
        QTest::addColumn<QString>("leftover");
        QTest::newRow("only a hidden file") << ".directory";
        QTest::newRow("a half-made database") << "symbols.mdb.new";
        QTest::newRow("a half-made database and its journal") << "symbols.mdb.new-journal";
    }
    void oddInstallationFolders()
    {
        QFETCH(QString, leftover);
        TestHome home;
        QFile f(home.file(leftover));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database");
        f.close();
        QCOMPARE(prepareInstallation(), QStringList());
        QVERIFY(
            SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270").allSymbolsByExchange().size() >
            200);
        QCOMPARE(QFile::exists(home.file(leftover)), leftover == ".directory");
    }

    void missingDatabaseLeavesWeekendOff()
    {
        TestHome home;
        DownloadRun run;
        run.weekendQuotes = true;
        run.threads = 4;
        readDatabaseSettings(run);
        QVERIFY(!run.weekendQuotes);
        QCOMPARE(run.threads, 1);
        QVERIFY(!QFile::exists(home.file("symbols.mdb"))); // reading never creates it
    }

    // An installation folder that is a file, or lies below one: said, and the file left as it
    // was.
    void unusableInstallationIsReported_data()
    {
        QTest::addColumn<QString>("home");
        QTest::newRow("a file") << "file";
        QTest::newRow("below a file") << "file/sub";
    }
    void unusableInstallationIsReported()
    {
        QFETCH(QString, home);
        TestHome test;
        QFile blocker(test.file("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("TARNWICK_HOME", QFile::encodeName(test.file(home)));
        const QStringList problems = prepareInstallation();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains(test.file(home)), qPrintable(problems.first()));
        QCOMPARE(QFileInfo(test.file("file")).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"

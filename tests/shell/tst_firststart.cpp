#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "shell/FirstStart.h"
#include "support/TestHome.h"
#include "symboldb/SymbolDatabase.h"

#include <QFile>
#include <QTest>

class TestFirstStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { ResetShared(); }

    void fillsAnEmptyInstallation()
    {
        TestHome home;
        QCOMPARE(PrepareInstallation(), QStringList());
        // Only the user's database: the help and the tips are read where the program lies.
        QVERIFY(!QFile::exists(home.file("TIP.TXT")));
        QVERIFY(!QFile::exists(home.file("help")));
        SymbolDatabase db(home.file("symbols.mdb"), QStringLiteral("806PLOVER270"));
        QVERIFY(db.AllSymbolsByExchange().size() > 200);

        // A second start keeps what is there, including the user's own rows.
        db.AddSymbol({"My Own", "OWN", "Mine"});
        QCOMPARE(PrepareInstallation(), QStringList());
        QCOMPARE(SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270")
                     .SymbolsOfExchange("Mine")
                     .size(),
                 1);
    }

    void configuredPasswordKeysNewDatabase()
    {
        TestHome home;
        SettingsStore::Save("Tarnwick", "Database", "SymbolDatabasePassword", "s3cret");
        QCOMPARE(PrepareInstallation(), QStringList());
        QVERIFY_THROWS_EXCEPTION(SymbolDbError,
                                 SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270"));
        SymbolDatabase db; // the configured password
        QCOMPARE(db.ReadSettings().s2, 1);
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
        QCOMPARE(PrepareInstallation(), QStringList());
        SymbolDatabase(home.file("symbols.mdb"), "806PLOVER270").WriteSettings({stored, 1});
        SettingsStore::Save("Tarnwick", "Database", "SymbolDatabasePassword", password);
        LoadWeekendQuotesSetting();
        QCOMPARE(Shared().DownloadWeekendQuotes, expected);
    }

    void missingDatabaseLeavesWeekendOff()
    {
        TestHome home;
        Shared().DownloadWeekendQuotes = 0;
        LoadWeekendQuotesSetting();
        QCOMPARE(Shared().DownloadWeekendQuotes, qint16(0));
        QVERIFY(!QFile::exists(home.file("symbols.mdb"))); // reading never creates it
    }

    void unwritableInstallationIsReported()
    {
        TestHome home;
        QFile blocker(home.file("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("TARNWICK_HOME", QFile::encodeName(home.file("file/sub")));
        const QStringList problems = PrepareInstallation();
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains("file/sub"));
    }
};

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/RecentSecurities.h"
#include "common/SettingsStore.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
int modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
} // namespace

class TestAppEnvironment : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void settingsLiveInTheHomeFolder()
    {
        TestHome home;
        QCOMPARE(SettingsStore::filePath(), home.file(QStringLiteral("Tarnwick.conf")));
        QCOMPARE(SettingsStore::get("Tarnwick", "Options", "Show Tips at Startup", "1"),
                 QStringLiteral("1"));

        SettingsStore::save("Tarnwick", "Options", "Show Tips at Startup", "0");
        SettingsStore::save("Tarnwick", "InstallDir", "Dir", home.path());
        QCOMPARE(SettingsStore::get("Tarnwick", "Options", "Show Tips at Startup", "1"),
                 QStringLiteral("0"));

        // Section/key map onto the INI file as [section] key=value.
        QSettings ini(home.file(QStringLiteral("Tarnwick.conf")), QSettings::IniFormat);
        QCOMPARE(ini.value("InstallDir/Dir").toString(), home.path());

        SettingsStore::Remove("Tarnwick", "Options", "Show Tips at Startup");
        QCOMPARE(SettingsStore::get("Tarnwick", "Options", "Show Tips at Startup", "1"),
                 QStringLiteral("1"));
    }

    // The file can hold the database password.
    void newSettingsFileIsPrivate()
    {
        TestHome home;
        QFile::remove(SettingsStore::filePath());
        const mode_t before = ::umask(022);
        SettingsStore::save("Tarnwick", "Database", "SymbolDatabasePassword", "s3cret");
        ::umask(before);
        QCOMPARE(modeOf(SettingsStore::filePath()), 0600);
        QCOMPARE(SettingsStore::makePrivate(), QString()); // nothing to do
        // Rewriting it keeps it private.
        SettingsStore::save("Tarnwick", "Options", "Show Tips at Startup", "0");
        SettingsStore::Remove("Tarnwick", "Options", "Show Tips at Startup");
        QCOMPARE(modeOf(SettingsStore::filePath()), 0600);
        QCOMPARE(Config::symbolDatabasePassword(), QStringLiteral("s3cret"));
    }

    void widerSettingsFileIsTightened_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("line");
        QTest::newRow("0644") << 0644 << 0600 << "(mode 0644); made private (mode 0600)";
        QTest::newRow("0660") << 0660 << 0600 << "(mode 0660); made private (mode 0600)";
        QTest::newRow("0604") << 0604 << 0600 << "(mode 0604); made private (mode 0600)";
        QTest::newRow("0400 keeps the owner's bits") << 0440 << 0400 << "made private (mode 0400)";
        QTest::newRow("0600 untouched") << 0600 << 0600 << "";
    }
    void widerSettingsFileIsTightened()
    {
        QFETCH(int, mode);
        QFETCH(int, expected);
        QFETCH(QString, line);
        TestHome home;
        SettingsStore::save("Tarnwick", "Web", "UpdatesUrl", "https://example.org/");
        const QByteArray path = QFile::encodeName(SettingsStore::filePath());
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        const QString said = SettingsStore::makePrivate();
        QCOMPARE(modeOf(SettingsStore::filePath()), expected);
        if (line.isEmpty()) {
            QCOMPARE(said, QString());
        } else {
            QVERIFY2(said.startsWith(SettingsStore::filePath()), qPrintable(said));
            QVERIFY2(said.endsWith(line), qPrintable(said));
        }
        QCOMPARE(Config::updatesUrl(), QStringLiteral("https://example.org/"));
    }

    void missingSettingsFileIsNotCreatedByReading()
    {
        TestHome home;
        QFile::remove(SettingsStore::filePath());
        QCOMPARE(SettingsStore::makePrivate(), QString());
        QCOMPARE(Config::symbolDatabasePassword(), QStringLiteral("806PLOVER270"));
        QVERIFY(!QFile::exists(SettingsStore::filePath()));
    }

    void configDefaultsAndOverrides()
    {
        TestHome home;
        QCOMPARE(Config::symbolDatabasePassword(), QStringLiteral("806PLOVER270"));
        QCOMPARE(Config::httpTimeoutSeconds(), 30);

        SettingsStore::save("Tarnwick", "Database", "SymbolDatabasePassword", "other secret");
        SettingsStore::save("Tarnwick", "Services", "HistoricalQuoteUrl", "http://127.0.0.1:8080");
        SettingsStore::save("Tarnwick", "Network", "TimeoutSeconds", "5");
        QCOMPARE(Config::symbolDatabasePassword(), QStringLiteral("other secret"));
        QCOMPARE(Config::quoteSourceSetting("HistoricalQuoteUrl"),
                 QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(Config::httpTimeoutSeconds(), 5);

        // A time-out that is no positive number falls back to the default.
        SettingsStore::save("Tarnwick", "Network", "TimeoutSeconds", "soon");
        QCOMPARE(Config::httpTimeoutSeconds(), 30);
        SettingsStore::save("Tarnwick", "Network", "TimeoutSeconds", "-3");
        QCOMPARE(Config::httpTimeoutSeconds(), 30);
    }

    // A file written by hand: a value with a comma and no quotes is read as it stands, whatever
    // QSettings makes of it; one quoted, or saved by the program, reads the same.
    void handWrittenLists_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("sources");
        QTest::newRow("one source") << QByteArray("Sources=massive") << QStringList{"massive"};
        QTest::newRow("two, no quotes")
            << QByteArray("Sources=massive,chart") << QStringList{"massive", "chart"};
        QTest::newRow("two, spaced")
            << QByteArray("Sources=tiingo , chart") << QStringList{"tiingo", "chart"};
        QTest::newRow("two, quoted")
            << QByteArray("Sources=\"chart,tiingo\"") << QStringList{"chart", "tiingo"};
        QTest::newRow("one unknown of two")
            << QByteArray("Sources=nosuch,tiingo") << QStringList{"tiingo"};
    }
    void handWrittenLists()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, sources);
        TestHome home;
        QFile f(SettingsStore::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // (A semicolon starts a comment in the file: a value holding one is written quoted.)
        f.write("[Services]\n" + line +
                "\n[Network]\nUserAgent=Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko)\n");
        f.close();
        QCOMPARE(Config::quoteSources(), sources);
        QCOMPARE(Config::httpUserAgent(),
                 QByteArray("Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko)"));
    }

    void installDirFollowsHome()
    {
        {
            TestHome home;
            QCOMPARE(AppPaths::installDir(), QDir::cleanPath(home.path()));
            QCOMPARE(AppPaths::symbolDatabasePath(), home.file(QStringLiteral("symbols.mdb")));
        }
        // Without TARNWICK_HOME: the per-user data folder.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(AppPaths::installDir().endsWith(QStringLiteral("/Tarnwick")));
        QVERIFY(AppPaths::installDir().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }

    // Nothing is copied into the installation folder any more; a user's file there stays as it is.
    void installDirHoldsOnlyUserFiles()
    {
        TestHome home;
        const QString sub = home.file(QStringLiteral("new/inner"));
        qputenv("TARNWICK_HOME", QFile::encodeName(sub));
        QCOMPARE(AppPaths::createInstallDir(), QString());
        QVERIFY(QFileInfo(sub).isDir());
        QCOMPARE(QDir(sub).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        QFile f(QDir(sub).filePath(QStringLiteral("TIP.TXT")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("my own tip\n");
        f.close();
        QCOMPARE(AppPaths::createInstallDir(), QString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("my own tip\n"));
    }

    void installDirThatCannotBeMade()
    {
        TestHome home;
        QFile blocker(home.file(QStringLiteral("plainfile")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("TARNWICK_HOME", QFile::encodeName(home.file(QStringLiteral("plainfile/sub"))));
        QVERIFY(AppPaths::createInstallDir().contains(QStringLiteral("plainfile/sub")));
    }

    // Beside the executable, as installed (/usr/bin -> /usr/share/tarnwick) and in the build tree.
    void shippedFilesBesideTheProgram()
    {
        const QString expected =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/tarnwick");
        QCOMPARE(AppPaths::shippedDir(), expected);
        QVERIFY(QFileInfo(AppPaths::shippedFile("help/TarnwickHelp.html")).size() > 0);
        QVERIFY(QFileInfo(AppPaths::shippedFile("TIP.TXT")).size() > 0);
        QTemporaryDir other;
        AppPaths::setShippedDirForTests(other.path());
        QCOMPARE(AppPaths::shippedFile("TIP.TXT"), other.filePath("TIP.TXT"));
        AppPaths::setShippedDirForTests({});
        QCOMPARE(AppPaths::shippedDir(), expected);
    }

    // The user's own TIP.TXT wins; a copy an earlier version left there unchanged does not, so
    // an upgrade's tips show.
    void tipsFile_data()
    {
        QTest::addColumn<QByteArray>("own"); // "" = no file
        QTest::addColumn<bool>("ownUsed");
        QFile shipped(AppPaths::shippedFile("TIP.TXT"));
        shipped.open(QIODevice::ReadOnly);
        const QByteArray current = shipped.readAll();
        // The previous release's file: the current one without the folder set-up tip.
        QByteArray earlier = current;
        earlier.chop(earlier.size() - earlier.lastIndexOf("File > Set Up Data Folders..."));
        QTest::newRow("none") << QByteArray() << false;
        QTest::newRow("own tips") << QByteArray("my tip\nanother\n") << true;
        QTest::newRow("copy of the shipped file") << current << false;
        QTest::newRow("copy of an earlier version") << earlier << false;
        QTest::newRow("the shipped file edited") << current + "my tip\n" << true;
        QTest::newRow("empty: the user's choice") << QByteArray("") << true;
    }
    void tipsFile()
    {
        QFETCH(QByteArray, own);
        QFETCH(bool, ownUsed);
        TestHome home;
        if (!own.isNull()) {
            QFile f(home.file("TIP.TXT"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(own);
        }
        QCOMPARE(AppPaths::tipsFile(),
                 ownUsed ? home.file("TIP.TXT") : AppPaths::shippedFile("TIP.TXT"));
    }

    // The recent menu lists a created security every time, an opened one once per name; the
    // entries count from 1.
    void recentSecurities()
    {
        RecentSecurities recent;
        QCOMPARE(recent.at(1), nullptr);
        QCOMPARE(recent.addOpened("IBM", "/data", " IBM "), QStringLiteral("&1  IBM "));
        QCOMPARE(recent.addOpened("IBM", "/other", "IBM"), QString()); // known by name
        QCOMPARE(recent.size(), 1);
        QCOMPARE(recent.addCreated("Apple", "/data"),
                 "/data" + QString(QDir::separator()) + "Apple");
        QCOMPARE(recent.addCreated("Apple", "/data"),
                 "/data" + QString(QDir::separator()) + "Apple");
        QCOMPARE(recent.addOpened("Apple", "/data", "Apple"), QString());
        QCOMPARE(recent.addOpened("Wipro", "/in", "Wipro"), QStringLiteral("&4 Wipro"));
        QCOMPARE(recent.size(), 4);
        QCOMPARE(recent.at(0), nullptr);
        QCOMPARE(recent.at(1)->folder, QStringLiteral("/data"));
        QCOMPARE(recent.at(4)->name, QStringLiteral("Wipro"));
        QCOMPARE(recent.at(5), nullptr);
        recent.clear();
        QCOMPARE(recent.at(1), nullptr);
    }

    void clockCanBeFixed()
    {
        Clock::setTodayForTests(QDate(2024, 3, 9));
        QCOMPARE(Clock::today(), QDate(2024, 3, 9));
        Clock::setTodayForTests(QDate());
        QCOMPARE(Clock::today(), QDate::currentDate());
    }
};

QTEST_GUILESS_MAIN(TestAppEnvironment)
#include "tst_appenvironment.moc"

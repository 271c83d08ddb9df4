// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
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
        QCOMPARE(SettingsStore::FilePath(), home.file(QStringLiteral("Tarnwick.conf")));
        QCOMPARE(SettingsStore::Get("Tarnwick", "Options", "Show Tips at Startup", "1"),
                 QStringLiteral("1"));

        SettingsStore::Save("Tarnwick", "Options", "Show Tips at Startup", "0");
        SettingsStore::Save("Tarnwick", "InstallDir", "Dir", home.path());
        QCOMPARE(SettingsStore::Get("Tarnwick", "Options", "Show Tips at Startup", "1"),
                 QStringLiteral("0"));

        // Section/key map onto the INI file as [section] key=value.
        QSettings ini(home.file(QStringLiteral("Tarnwick.conf")), QSettings::IniFormat);
        QCOMPARE(ini.value("InstallDir/Dir").toString(), home.path());

        SettingsStore::Remove("Tarnwick", "Options", "Show Tips at Startup");
        QCOMPARE(SettingsStore::Get("Tarnwick", "Options", "Show Tips at Startup", "1"),
                 QStringLiteral("1"));
    }

    // The file can hold the database password.
    void newSettingsFileIsPrivate()
    {
        TestHome home;
        QFile::remove(SettingsStore::FilePath());
        const mode_t before = ::umask(022);
        SettingsStore::Save("Tarnwick", "Database", "SymbolDatabasePassword", "s3cret");
        ::umask(before);
        QCOMPARE(modeOf(SettingsStore::FilePath()), 0600);
        QCOMPARE(SettingsStore::MakePrivate(), QString()); // nothing to do
        // Rewriting it keeps it private.
        SettingsStore::Save("Tarnwick", "Options", "Show Tips at Startup", "0");
        SettingsStore::Remove("Tarnwick", "Options", "Show Tips at Startup");
        QCOMPARE(modeOf(SettingsStore::FilePath()), 0600);
        QCOMPARE(Config::SymbolDatabasePassword(), QStringLiteral("s3cret"));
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
        SettingsStore::Save("Tarnwick", "Web", "UpdatesUrl", "https://example.org/");
        const QByteArray path = QFile::encodeName(SettingsStore::FilePath());
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
        const QString said = SettingsStore::MakePrivate();
        QCOMPARE(modeOf(SettingsStore::FilePath()), expected);
        if (line.isEmpty()) {
            QCOMPARE(said, QString());
        } else {
            QVERIFY2(said.startsWith(SettingsStore::FilePath()), qPrintable(said));
            QVERIFY2(said.endsWith(line), qPrintable(said));
        }
        QCOMPARE(Config::UpdatesUrl(), QStringLiteral("https://example.org/"));
    }

    void missingSettingsFileIsNotCreatedByReading()
    {
        TestHome home;
        QFile::remove(SettingsStore::FilePath());
        QCOMPARE(SettingsStore::MakePrivate(), QString());
        QCOMPARE(Config::SymbolDatabasePassword(), QStringLiteral("806PLOVER270"));
        QVERIFY(!QFile::exists(SettingsStore::FilePath()));
    }

    void configDefaultsAndOverrides()
    {
        TestHome home;
        QCOMPARE(Config::SymbolDatabasePassword(), QStringLiteral("806PLOVER270"));
        QCOMPARE(Config::HttpTimeoutSeconds(), 30);

        SettingsStore::Save("Tarnwick", "Database", "SymbolDatabasePassword", "other secret");
        SettingsStore::Save("Tarnwick", "Services", "HistoricalQuoteUrl", "http://127.0.0.1:8080");
        SettingsStore::Save("Tarnwick", "Network", "TimeoutSeconds", "5");
        QCOMPARE(Config::SymbolDatabasePassword(), QStringLiteral("other secret"));
        QCOMPARE(Config::HistoricalQuoteUrl(), QStringLiteral("http://127.0.0.1:8080"));
        QCOMPARE(Config::HttpTimeoutSeconds(), 5);

        // A time-out that is no positive number falls back to the default.
        SettingsStore::Save("Tarnwick", "Network", "TimeoutSeconds", "soon");
        QCOMPARE(Config::HttpTimeoutSeconds(), 30);
        SettingsStore::Save("Tarnwick", "Network", "TimeoutSeconds", "-3");
        QCOMPARE(Config::HttpTimeoutSeconds(), 30);
    }

    void installDirFollowsHome()
    {
        {
            TestHome home;
            QCOMPARE(AppPaths::InstallDir(), QDir::cleanPath(home.path()));
            QCOMPARE(AppPaths::SymbolDatabasePath(), home.file(QStringLiteral("symbols.mdb")));
        }
        // Without TARNWICK_HOME: the per-user data folder.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(AppPaths::InstallDir().endsWith(QStringLiteral("/Tarnwick")));
        QVERIFY(AppPaths::InstallDir().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }

    // Nothing is copied into the installation folder any more; a user's file there stays as it is.
    void installDirHoldsOnlyUserFiles()
    {
        TestHome home;
        const QString sub = home.file(QStringLiteral("new/inner"));
        qputenv("TARNWICK_HOME", QFile::encodeName(sub));
        QCOMPARE(AppPaths::CreateInstallDir(), QString());
        QVERIFY(QFileInfo(sub).isDir());
        QCOMPARE(QDir(sub).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        QFile f(QDir(sub).filePath(QStringLiteral("TIP.TXT")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("my own tip\n");
        f.close();
        QCOMPARE(AppPaths::CreateInstallDir(), QString());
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
        QVERIFY(AppPaths::CreateInstallDir().contains(QStringLiteral("plainfile/sub")));
    }

    // Beside the executable, as installed (/usr/bin -> /usr/share/tarnwick) and in the build tree.
    void shippedFilesBesideTheProgram()
    {
        const QString expected =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/tarnwick");
        QCOMPARE(AppPaths::ShippedDir(), expected);
        QVERIFY(QFileInfo(AppPaths::ShippedFile("help/TarnwickHelp.html")).size() > 0);
        QVERIFY(QFileInfo(AppPaths::ShippedFile("TIP.TXT")).size() > 0);
        QTemporaryDir other;
        AppPaths::SetShippedDirForTests(other.path());
        QCOMPARE(AppPaths::ShippedFile("TIP.TXT"), other.filePath("TIP.TXT"));
        AppPaths::SetShippedDirForTests({});
        QCOMPARE(AppPaths::ShippedDir(), expected);
    }

    // The user's own TIP.TXT wins; a copy an earlier version left there unchanged does not, so
    // an upgrade's tips show.
    void tipsFile_data()
    {
        QTest::addColumn<QByteArray>("own"); // "" = no file
        QTest::addColumn<bool>("ownUsed");
        QFile shipped(AppPaths::ShippedFile("TIP.TXT"));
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
        QCOMPARE(AppPaths::TipsFile(),
                 ownUsed ? home.file("TIP.TXT") : AppPaths::ShippedFile("TIP.TXT"));
    }

    void sharedValuesReset()
    {
        Shared().DownloadList.append(DownloadItem{"IBM", "1/2/2024", "/data"});
        Shared().DataCorrection = true;
        Shared().DownloadWeekendQuotes = 1;
        Shared().RecentSecurities.append(RecentSecurity{"IBM", "/data"});
        Shared().SelectedNames << "International Business Machines";
        ResetShared();
        QVERIFY(Shared().DownloadList.isEmpty());
        QVERIFY(!Shared().DataCorrection);
        QCOMPARE(Shared().DownloadWeekendQuotes, qint16(0));
        QVERIFY(Shared().RecentSecurities.isEmpty());
        QVERIFY(Shared().SelectedNames.isEmpty());
    }

    void clockCanBeFixed()
    {
        SetTodayForTests(QDate(2024, 3, 9));
        QCOMPARE(Today(), QDate(2024, 3, 9));
        SetTodayForTests(QDate());
        QCOMPARE(Today(), QDate::currentDate());
    }
};

QTEST_GUILESS_MAIN(TestAppEnvironment)
#include "tst_appenvironment.moc"

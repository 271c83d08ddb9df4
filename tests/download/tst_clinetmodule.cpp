// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli without its network module: the program links Qt Core only, the store's commands
// run without the module, and the commands that need it fail with the file and the loader's
// reason instead of crashing. A copy of the program in a folder of its own is an installation
// without the module (<bindir>/../lib/tarnwick/ is where an installed program looks).
#include "support/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

const char* const ModuleName = "tarnwick-cli-net.so";

QString builtModule()
{
    return QFileInfo(QStringLiteral(TARNWICK_CLI)).dir().filePath(QLatin1String(ModuleName));
}

} // namespace

class TestCliNetModule : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_cli;    // <tmp>/usr/bin/tarnwick-cli, a copy
    QString m_module; // <tmp>/usr/lib/tarnwick/tarnwick-cli-net.so, where it looks
    QString m_folder; // a folder with one security

    ProgramRun run(const QStringList& args, const QByteArray& input = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_HOME"), m_tmp.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TARNWICK_TEST_TIME_SCALE"), QStringLiteral("0.001"));
        return runProgram(m_cli, args, input, {}, env);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("usr/bin"))));
        QVERIFY(QDir().mkpath(m_tmp.filePath(QStringLiteral("home"))));
        m_cli = m_tmp.filePath(QStringLiteral("usr/bin/tarnwick-cli"));
        QVERIFY(QFile::copy(QStringLiteral(TARNWICK_CLI), m_cli));
        m_module = m_tmp.filePath(QStringLiteral("usr/lib/tarnwick/") + QLatin1String(ModuleName));
        m_folder = m_tmp.filePath(QStringLiteral("data"));
        QVERIFY(QFileInfo::exists(builtModule()));
    }

    // Only Qt Core and the C++ runtime: no QtNetwork, SQLCipher or OpenSSL at start.
    void linksQtCoreOnly()
    {
        const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
        if (readelf.isEmpty())
            QSKIP("readelf is not installed");
        QProcess p;
        p.start(readelf, {QStringLiteral("-d"), QStringLiteral(TARNWICK_CLI)});
        QVERIFY(p.waitForFinished());
        const QString dynamic = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(dynamic.contains(QStringLiteral("[libQt6Core.so.6]")), qPrintable(dynamic));
        for (const char* library : {"libQt6Network", "libsqlcipher", "libcrypto", "libssl",
                                    "libgssapi", "libQt6Gui", "libQt6Widgets"})
            QVERIFY2(!dynamic.contains(QLatin1String(library)), library);
    }

    // Without the module the store's commands work as ever.
    void storeCommandsWithoutModule()
    {
        QVERIFY(!QFileInfo::exists(m_module));
        QCOMPARE(run({"--version"}).out, QStringLiteral("tarnwick-cli " TARNWICK_VERSION "\n"));
        const ProgramRun imported =
            run({"import", m_folder, "ABC", "ABC Ltd"},
                "Date,Open,High,Low,Close,Volume\n2024-01-02,1,2,0.5,1.5,100\n");
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        const ProgramRun listed = run({"list", m_folder});
        QCOMPARE(listed.status, 0);
        QVERIFY2(listed.out.startsWith(QStringLiteral("ABC,")), qPrintable(listed.out));
        QCOMPARE(run({"check", m_folder}).status, 0);
        QCOMPARE(run({"dump", m_folder, "ABC"}).status, 0);
        // Help comes from the program: the manual page is built from it.
        const ProgramRun help = run({"download", "--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(QStringLiteral("--chart-url")));
        // A usage error is found before the module is needed.
        QCOMPARE(run({"download", "--threads", "9"}).status, 2);
        QCOMPARE(run({"folders", "sort"}).status, 2);
    }

    // Each command that needs the module, with arguments it accepts, the module missing or not
    // one: the file and the loader's reason on one line, exit 1, nothing done.
    void withoutModule_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("broken"); // a file that is not a shared object where it looks
        QTest::addColumn<QString>("reason");
        const QString missing =
            QStringLiteral("cannot open shared object file: No such file or directory");
        const QString notElf = QStringLiteral("invalid ELF header");
        const QString url = QStringLiteral("http://127.0.0.1:9/");
        const QList<std::pair<const char*, QStringList>> commands{
            {"download DIR", {"download", "@dir", "--chart-url", url}},
            {"download (remembered)", {"download"}},
            {"history", {"history", "X", "2024-01-02", "2024-01-31", "--chart-url", url}},
            {"quote", {"quote", "X", "--chart-url", url}},
            {"folders", {"folders"}},
            {"folders add", {"folders", "add", "@dir"}}};
        for (const auto& [name, args] : commands) {
            QTest::addRow("%s, missing", name) << args << false << missing;
            QTest::addRow("%s, broken", name) << args << true << notElf;
        }
    }
    void withoutModule()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, broken);
        QFETCH(QString, reason);
        args.replaceInStrings(QStringLiteral("@dir"), m_folder);
        QFile::remove(m_module);
        if (broken) {
            QVERIFY(QDir().mkpath(QFileInfo(m_module).path()));
            QFile file(m_module);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shared object, but long enough to have a header of its own\n");
        }
        const ProgramRun r = run(args);
        QFile::remove(m_module);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(
            r.err,
            QStringLiteral("tarnwick-cli %1: cannot load %2: %3\n").arg(args[0], m_module, reason));
        QVERIFY(!QFileInfo::exists(m_tmp.filePath(QStringLiteral("home/symbols.mdb"))));
    }

    // Installed beside the program's bin folder, in lib/tarnwick, the module is found (a
    // download asks for the last stored day as well).
    void installedModule()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_module).path()));
        QVERIFY(QFile::copy(builtModule(), m_module));
        const ProgramRun dry = run({"download", m_folder, "--dry-run"});
        QVERIFY2(dry.status == 0, qPrintable(dry.err));
        QVERIFY2(dry.out.startsWith(QStringLiteral("ABC\tfrom 2024-01-02 to ")),
                 qPrintable(dry.out));
        const ProgramRun refused =
            run({"download", m_folder, "--chart-url", "http://127.0.0.1:9/"});
        QCOMPARE(refused.status, 4);
        QVERIFY2(refused.out.startsWith(QStringLiteral("ABC\tNo Data\tUnreachable")),
                 qPrintable(refused.out));
        const ProgramRun added = run({"folders", "add", m_folder});
        QVERIFY2(added.status == 0, qPrintable(added.err));
        QCOMPARE(run({"folders"}).out, m_folder + u'\n');
        QCOMPARE(run({"quote", "X", "--chart-url", "http://127.0.0.1:9/"}).status, 4);
    }
};

QTEST_GUILESS_MAIN(TestCliNetModule)
#include "tst_clinetmodule.moc"

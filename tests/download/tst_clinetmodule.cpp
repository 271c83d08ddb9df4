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
        return RunProgram(m_cli, args, input, {}, env);
    }

    // The commands that need the module, each with arguments it accepts.
    static QList<QStringList> netCommands(const QString& folder)
    {
        return {{"download", folder, "--chart-url", "http://127.0.0.1:9/"},
                {"download"},
                {"history", "X", "2024-01-02", "2024-01-31", "--chart-url", "http://127.0.0.1:9/"},
                {"quote", "X", "--chart-url", "http://127.0.0.1:9/"},
                {"folders"},
                {"folders", "add", folder}};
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

    void missingModule()
    {
        QVERIFY(!QFileInfo::exists(m_module));
        for (const QStringList& args : netCommands(m_folder)) {
            const ProgramRun r = run(args);
            const QString what = args.join(u' ') + QStringLiteral(": ") + r.err;
            QVERIFY2(r.status == 1, qPrintable(what));
            QVERIFY2(r.out.isEmpty(), qPrintable(what));
            QCOMPARE(r.err, QStringLiteral("tarnwick-cli %1: cannot load %2: cannot open shared "
                                           "object file: No such file or directory\n")
                                .arg(args.first(), m_module));
        }
        QVERIFY(!QFileInfo::exists(m_tmp.filePath(QStringLiteral("home/symbols.mdb"))));
    }

    // A file that is not a loadable module: its name and the loader's reason, exit 1.
    void brokenModule()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_module).path()));
        {
            QFile broken(m_module);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("not a shared object, but long enough to have a header of its own\n");
        }
        for (const QStringList& args : netCommands(m_folder)) {
            const ProgramRun r = run(args);
            const QString what = args.join(u' ') + QStringLiteral(": ") + r.err;
            QVERIFY2(r.status == 1, qPrintable(what));
            QVERIFY2(r.err.startsWith(QStringLiteral("tarnwick-cli %1: cannot load %2: ")
                                          .arg(args.first(), m_module)),
                     qPrintable(what));
            QVERIFY2(r.err.count(u'\n') == 1 && r.err.size() > 60, qPrintable(what));
        }
        QVERIFY(QFile::remove(m_module));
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

// Damaged and hostile folders, made from copies of real ones: reading goes on, writing refuses
// without touching a byte, nothing blocks, nothing outside the folder is written, and a change to
// one security leaves every other security's bytes alone.
#include "CliRuns.h"
#include "support/FakeChartService.h"
#include "support/IndependentReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace cliruns;

namespace {

bool setDataHeaderCount(const QString& path, quint16 lastRecord)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(2))
        return false;
    const char bytes[2] = {char(lastRecord & 0xFF), char(lastRecord >> 8)};
    return f.write(bytes, 2) == 2;
}

QByteArray record(const QByteArray& file, int index, int size)
{
    return file.mid(qsizetype(index) * size, size);
}

QString onDisk(const QString& dir, const QString& name)
{
    for (const QString& n : QDir(dir).entryList(QDir::Files))
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

} // namespace

class TestDamage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    Home m_home;

    int m_serial = 0;

    // A copy of a real folder under a plain name (no file name of the folder in its path, so a
    // message naming only the folder cannot pass for one naming the file).
    QString fixture(const QString& real)
    {
        const QString dir = m_tmp.filePath(QStringLiteral("case-%1").arg(++m_serial));
        if (!copyRealFolder(real, dir))
            return {};
        return dir;
    }

private Q_SLOTS:
    // MASTER cut to 100 records and 20 bytes: EMASTER still knows the other 115 securities.
    void truncatedMaster()
    {
        const QString clean = fixture("asx");
        const QString dir = fixture("asx");
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        QVERIFY(QFile::resize(dir + "/MASTER", 53 * 100 + 20));
        const auto before = state(dir);

        // Listing goes on (the status may tell of the damage).
        Run r = cli(m_home, {"list", dir});
        QVERIFY2(r.out.count(u'\n') >= 99, qPrintable(r.out.left(200) + r.err));
        QVERIFY2(r.status == 0 || r.err.contains("MASTER"), qPrintable(r.err));

        for (const QString& symbol : {QStringLiteral("NEWSYM"), QStringLiteral("ABC")}) {
            r = cli(m_home, {"import", dir, symbol, "A new one"}, csvRows(QDate(2013, 1, 2), 5));
            QVERIFY2(r.status != 0, qPrintable(symbol + " was imported into a damaged folder"));
            QVERIFY2(r.err.contains("damaged") && r.err.contains("MASTER"), qPrintable(r.err));
            QCOMPARE(r.err.trimmed().count(u'\n'), 0);
            QVERIFY2(state(dir) == before, qPrintable(SnapshotDifference(before, state(dir))));
            QVERIFY(leftovers(dir).isEmpty());
        }

        r = cli(m_home, {"check", dir});
        QCOMPARE(r.status, 1);
        QVERIFY2((r.out + r.err).contains("MASTER"), qPrintable(r.out + r.err));
        r = cli(m_home, {"check", clean});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY(state(dir) == before);
    }

    // A data file whose header counts fewer rows than it holds: an import into it would drop them.
    void dataFileLongerThanItsCount()
    {
        const QString dir = fixture("asx");
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        QVERIFY(setDataHeaderCount(dir + "/F2.DAT", 7)); // 6 rows; the file holds 6,555
        const auto before = state(dir);
        const Run r = cli(m_home, {"import", dir, "ABC", "Adelaide Brighton"},
                          csvRows(QDate(2012, 3, 16), 1));
        QVERIFY2(r.status != 0, "the import went through");
        QVERIFY2(r.err.contains("F2.DAT"), qPrintable(r.err));
        QVERIFY2(state(dir) == before, qPrintable(SnapshotDifference(before, state(dir))));
        QVERIFY(leftovers(dir).isEmpty());
        const Run check = cli(m_home, {"check", dir});
        QVERIFY2(check.status == 1 && (check.out + check.err).contains("F2.DAT"),
                 qPrintable(check.out + check.err));
    }

    // A FIFO or a folder where an index or data file belongs: every command ends with a message.
    void notRegularFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO MASTER") << "MASTER"
                                     << "fifo";
        QTest::newRow("FIFO EMASTER") << "EMASTER"
                                      << "fifo";
        QTest::newRow("FIFO XMASTER") << "XMASTER"
                                      << "fifo";
        QTest::newRow("FIFO F2.DAT") << "F2.DAT"
                                     << "fifo";
        QTest::newRow("FIFO F256.MWD") << "F256.MWD"
                                       << "fifo";
        QTest::newRow("folder F2.DAT") << "F2.DAT"
                                       << "folder";
    }
    void notRegularFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString dir = fixture("equis_b");
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        const QString path = dir + u'/' + name;
        QVERIFY(QFile::remove(path));
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            QVERIFY(QDir().mkdir(path));
        const bool index = !name.startsWith(u'F');
        const QString symbol =
            name == u"F2.DAT" ? QStringLiteral(".FCHI") : QStringLiteral("AZM.L");
        FakeChartService service; // knows no symbol: every request is answered at once with 404

        // All four at once, each with a hang guard.
        const QString exported = m_tmp.filePath(QStringLiteral("export-%1").arg(++m_serial));
        QVERIFY(QDir().mkpath(exported));
        Process list(m_home, {"list", dir});
        Process dump(m_home, {"dump", dir, symbol});
        Process exportCsv(m_home, {"export-csv", dir, exported});
        Process download(m_home,
                         {"download", dir, "--source", "chart", "--chart-url", service.baseUrl()});
        (void)QTest::qWaitFor(
            [&] {
                return !list.running() && !dump.running() && !exportCsv.running() &&
                       !download.running();
            },
            60000); // a blocked run is told apart by never ending, not by being slow
        const Run rl = list.finish(0), rd = dump.finish(0), re = exportCsv.finish(0),
                  rw = download.finish(0);
        QVERIFY2(!rl.hung, "list blocked");
        QVERIFY2(!rd.hung, "dump blocked");
        QVERIFY2(!re.hung, "export-csv blocked");
        QVERIFY2(!rw.hung, "download blocked");
        const Run check = cli(m_home, {"check", dir});
        QVERIFY2(!check.hung && check.status == 1 && (check.out + check.err).contains(name),
                 qPrintable(check.out + check.err));

        if (index) {
            // The listing fails; what can still be read may be, but every failure names the file.
            QVERIFY2(rl.status == 1 && rl.err.contains(name),
                     qPrintable(rl.out.left(300) + rl.err));
            QVERIFY2(rd.status == 0 || rd.err.contains(name),
                     qPrintable(rd.out.left(300) + rd.err));
            QVERIFY2((re.out + re.err).contains(name), qPrintable(re.out.left(300) + re.err));
            QVERIFY2(rw.status != 0 && (rw.out + rw.err).contains(name),
                     qPrintable(rw.out.left(300) + rw.err));
        } else {
            // The other three securities are listed and exported; the bad one is named.
            QVERIFY2(rl.out.count(u'\n') == 4, qPrintable(rl.out + rl.err));
            QVERIFY2(rd.status == 1 && rd.err.contains(name),
                     qPrintable(rd.out.left(300) + rd.err));
            QVERIFY2((re.out + re.err).contains(name), qPrintable(re.out + re.err));
            QCOMPARE(QDir(exported).entryList(QDir::Files).size(), 3);
            QVERIFY2((rw.out + rw.err).contains(name), qPrintable(rw.out + rw.err));
        }
        QVERIFY(FolderSnapshot(dir).value(name) == (kind == u"fifo" ? "<fifo>" : "<folder>"));
    }

    // A FIFO or a folder where the store keeps its lock or journal: nothing blocks, and a write
    // either goes through whole or fails naming the file.
    void specialLockAndJournal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* name : {".tarnwick-lock", ".tarnwick-journal"})
            for (const char* kind : {"fifo", "folder"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, name))) << name << kind;
    }
    void specialLockAndJournal()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString dir = fixture("equis_b");
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        const QString path = dir + u'/' + name;
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            QVERIFY(QDir().mkdir(path));
        Process list(m_home, {"list", dir});
        Process import(m_home, {"import", dir, "NEWSYM", "New"}, csvRows(QDate(2020, 1, 1), 10));
        (void)QTest::qWaitFor([&] { return !list.running() && !import.running(); }, 60000);
        const Run rl = list.finish(0), ri = import.finish(0);
        QVERIFY2(!rl.hung, "list blocked");
        QVERIFY2(!ri.hung, "import blocked");
        QVERIFY2(rl.status == 0 || rl.err.contains(name), qPrintable(rl.err));
        const IndependentReader::Folder f = IndependentReader::read(dir);
        QVERIFY2(f.clean(), qPrintable(f.problems.join("; ")));
        if (ri.status == 0)
            QVERIFY2(f.find("NEWSYM") && f.find("NEWSYM")->rows.size() == 10,
                     "reported stored, not there");
        else
            QVERIFY2(ri.err.contains(name) && !f.find("NEWSYM"), qPrintable(ri.err));
    }

    // Links planted where the store puts its temporary, lock and journal files: whatever they
    // point to is never written.
    void plantedLinks_data()
    {
        QTest::addColumn<QStringList>("links"); // names in the folder, pointing at the victim
        QTest::addColumn<bool>(
            "withPidNames"); // also <target>.<pid>-<n>.tarnwick-tmp of the run itself
        const QStringList targets{"MASTER", "EMASTER", "XMASTER", "F2.DAT", "F4.DAT"};
        QStringList fixed;
        for (const QString& t : targets)
            fixed << t + ".tarnwick-tmp";
        QTest::newRow("fixed temporary names") << fixed << false;
        QTest::newRow("the run's own temporary names") << QStringList{} << true;
        QTest::newRow("lock file") << QStringList{".tarnwick-lock"} << false;
        QTest::newRow("journal") << QStringList{".tarnwick-journal"} << false;
    }
    void plantedLinks()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, withPidNames);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        const QString dir = fixture("asx");
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        const QString victim = m_tmp.filePath("victim-" + tag + ".txt");
        {
            QFile v(victim);
            QVERIFY(v.open(QIODevice::WriteOnly));
            v.write("nothing of the folder belongs here\n");
        }
        for (const QString& l : links)
            QVERIFY(QFile::link(victim, dir + u'/' + l));

        // In the child, before the tool starts: links at the names made of its own process id.
        // The child may share the test's memory and has little stack: everything is made here.
        struct Planter
        {
            QByteArray victim;
            std::vector<std::vector<char>> paths; // "<dir>/<target>." and room for the rest
            std::vector<std::size_t> lengths;
        };
        auto planter = std::make_shared<Planter>();
        planter->victim = QFile::encodeName(victim);
        for (const char* t : {"MASTER", "EMASTER", "XMASTER", "F2.DAT", "F4.DAT"}) {
            const QByteArray prefix = QFile::encodeName(dir) + '/' + t + '.';
            planter->paths.emplace_back(std::size_t(prefix.size()) + 64, '\0');
            std::memcpy(planter->paths.back().data(), prefix.constData(),
                        std::size_t(prefix.size()));
            planter->lengths.push_back(std::size_t(prefix.size()));
        }
        ::getpid(); // bound before the child needs them
        ::symlink("", "");
        auto plant = [planter] {
            char digits[24];
            int n = 0;
            for (long v = long(::getpid()); v > 0; v /= 10)
                digits[n++] = char('0' + v % 10);
            for (std::size_t t = 0; t < planter->paths.size(); ++t) {
                char* path = planter->paths[t].data();
                for (int k = 0; k < 6; ++k) {
                    std::size_t len = planter->lengths[t];
                    for (int i = n - 1; i >= 0; --i)
                        path[len++] = digits[i];
                    path[len++] = '-';
                    path[len++] = char('0' + k);
                    std::memcpy(path + len, ".tarnwick-tmp", 14);
                    ::symlink(planter->victim.constData(), path);
                }
            }
        };

        const QMap<QString, QString> noEnv;
        for (const QString& symbol : {QStringLiteral("ABC"), QStringLiteral("NEWSYM")}) {
            Process p(m_home, {"import", dir, symbol, "Planted"}, csvRows(QDate(2012, 3, 16), 3),
                      noEnv, withPidNames ? std::function<void()>(plant) : std::function<void()>());
            const Run r = p.finish();
            QFile v(victim);
            QVERIFY(v.open(QIODevice::ReadOnly));
            QCOMPARE(v.readAll(), QByteArray("nothing of the folder belongs here\n"));
            QVERIFY2(QFileInfo(victim).isFile() && !QFileInfo(victim).isSymLink(),
                     "the victim was replaced");
            if (r.status == 0) {
                const IndependentReader::Folder f = IndependentReader::read(dir);
                QVERIFY2(f.clean(), qPrintable(f.problems.join('\n')));
                QVERIFY(f.find(symbol));
            } else {
                QVERIFY2(!r.err.trimmed().isEmpty(), "failed without a word");
            }
        }
    }

    // One security changed: not a byte of another security's index record or data file moves.
    void otherSecuritiesKeepTheirBytes_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QDate>("from");
        QTest::newRow("asx, rows into ABC") << "asx"
                                            << "ABC" << QDate(2012, 3, 16);
        QTest::newRow("asx, a new security") << "asx"
                                             << "NEWSYM" << QDate(2012, 3, 16);
        QTest::newRow("italy, a MASTER security") << "italy_xmaster"
                                                  << "A2A" << QDate(2010, 7, 12);
        QTest::newRow("italy, an XMASTER security") << "italy_xmaster"
                                                    << "IS-PU" << QDate(2010, 2, 8);
        QTest::newRow("italy, a new security") << "italy_xmaster"
                                               << "NEWSYM" << QDate(2010, 2, 8);
        QTest::newRow("equis_b, an XMASTER security") << "equis_b"
                                                      << ".N225" << QDate(2012, 1, 2);
    }
    void otherSecuritiesKeepTheirBytes()
    {
        QFETCH(QString, folder);
        QFETCH(QString, symbol);
        QFETCH(QDate, from);
        const QString dir = fixture(folder);
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        const IndependentReader::Folder old = IndependentReader::read(dir, false);
        QVERIFY(old.clean());
        const IndependentReader::Security* changed = old.find(symbol);
        const auto before = state(dir);

        const Run r = cli(m_home, {"import", dir, symbol, "Changed"}, csvRows(from, 3));
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const IndependentReader::Folder now = IndependentReader::read(dir, false);
        QVERIFY2(now.clean(), qPrintable(now.problems.join('\n')));
        QVERIFY(now.find(symbol));
        const auto after = state(dir);

        const struct
        {
            const char* name;
            int size;
            bool x;
        } indexes[] = {{"MASTER", 53, false}, {"EMASTER", 192, false}, {"XMASTER", 150, true}};
        for (const auto& ix : indexes) {
            const QString file = onDisk(dir, ix.name);
            if (file.isEmpty())
                continue;
            const QByteArray a = before.value(file), b = after.value(file);
            QVERIFY2(!b.isEmpty(), qPrintable(file + " is gone"));
            const int skip = changed && (changed->kind == 'X') == ix.x ? changed->recordNumber : -1;
            for (int i = 1; i < a.size() / ix.size; ++i) {
                if (i == skip)
                    continue;
                if (record(a, i, ix.size) != record(b, i, ix.size)) {
                    const QByteArray x = record(a, i, ix.size), y = record(b, i, ix.size);
                    int at = 0;
                    while (at < x.size() && at < y.size() && x[at] == y[at])
                        ++at;
                    QFAIL(qPrintable(QStringLiteral("%1 record %2 changed at offset %3")
                                         .arg(file)
                                         .arg(i)
                                         .arg(at)));
                }
            }
        }
        const QString changedFile = changed ? changed->fileName : QString();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == changedFile ||
                QStringList{"MASTER", "EMASTER", "XMASTER"}.contains(it.key().toUpper()))
                continue;
            QVERIFY2(after.value(it.key()) == *it, qPrintable(it.key() + " changed"));
        }
        QVERIFY(leftovers(dir).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDamage)
#include "tst_damage.moc"

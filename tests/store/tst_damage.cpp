// Damaged and hostile folders, made from copies of real ones: reading goes on, writing refuses
// without touching a byte, nothing blocks, nothing outside the folder is written, and a change to
// one security leaves every other security's bytes alone.
#include "CliRuns.h"
#include "support/FakeChartService.h"
#include "support/IndependentReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

    // Every damage check finds in a data file, list, dump and export-csv say too (a line naming
    // the file, exit 1), the export counting what it wrote incomplete; the damaged security is
    // refused, the others are written. Just across each rule nothing is said.
    void dataFileDamageIsSaid_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage"); // check's line for F15.DAT (ARH), "" sound
        QTest::addColumn<bool>("readable");  // the export writes the rows it holds
        QTest::addColumn<bool>("listed");    // list finds it without reading the rows
        QTest::newRow("truncated")
            << "truncated"
            << "F15.DAT: header counts 5629 records, the file holds 34" << true << true;
        QTest::newRow("a byte short")
            << "a byte short"
            << "F15.DAT: header counts 5629 records, the file holds 5628" << true << true;
        QTest::newRow("count cut by a row")
            << "count cut by a row"
            << "F15.DAT: header counts 5628 records, the file holds 5629 in date order" << true
            << true;
        QTest::newRow("a row without a date")
            << "no date"
            << "F15.DAT: record 2 has no date (19000000)" << true << false;
        QTest::newRow("missing") << "missing"
                                 << "F15.DAT: missing" << false << true;
        QTest::newRow("empty") << "empty"
                               << "F15.DAT: file is truncated (0 bytes)" << false << true;
        QTest::newRow("fifo") << "fifo"
                              << "F15.DAT: not a regular file" << false << true;
        QTest::newRow("folder") << "folder"
                                << "F15.DAT: not a regular file" << false << true;
        QTest::newRow("link to nothing")
            << "link to nothing"
            << "F15.DAT: a link to a file that does not exist" << false << true;
        QTest::newRow("trailing bytes under a row") << "trailing bytes"
                                                    << "" << true << true;
    }
    void dataFileDamageIsSaid()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        QFETCH(bool, readable);
        QFETCH(bool, listed);
        const QString dir = fixture("asx");
        if (dir.isEmpty())
            QSKIP("the real folders are not on this machine");
        const QString path = dir + "/F15.DAT";
        if (kind == u"truncated") {
            QVERIFY(QFile::resize(path, 1000));
        } else if (kind == u"a byte short") {
            QVERIFY(QFile::resize(path, QFileInfo(path).size() - 1));
        } else if (kind == u"count cut by a row") {
            QVERIFY(setDataHeaderCount(path, 5629));
        } else if (kind == u"no date") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(2 * 28));
            QCOMPARE(f.write(QByteArray::fromHex("00000080")), 4); // 0.5: no date
        } else if (kind == u"empty") {
            QVERIFY(QFile::resize(path, 0));
        } else if (kind == u"trailing bytes") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(QByteArray(27, '\x55')), 27);
        } else {
            QVERIFY(QFile::remove(path));
            if (kind == u"fifo")
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            else if (kind == u"folder")
                QVERIFY(QDir().mkdir(path));
            else if (kind == u"link to nothing")
                QVERIFY(QFile::link(dir + "/gone", path));
        }
        const bool damaged = !damage.isEmpty();
        const QString said = "tarnwick-cli: " + dir + ": " + damage + '\n';
        const auto before = state(dir);

        const QString exported = m_tmp.filePath(QStringLiteral("export-%1").arg(++m_serial));
        QVERIFY(QDir().mkpath(exported));
        Process listing(m_home, {"list", dir}), dumping(m_home, {"dump", dir, "ARH"}),
            exporting(m_home, {"export-csv", dir, exported}), checking(m_home, {"check", dir});
        const Run list = listing.finish(), dump = dumping.finish(), csv = exporting.finish(),
                  check = checking.finish();

        QCOMPARE(list.out.count(u'\n'), 215);
        if (damaged && listed) {
            QCOMPARE(list.err, said);
            QCOMPARE(list.status, 1);
        } else {
            QCOMPARE(list.err, QString());
            QCOMPARE(list.status, 0);
        }

        QCOMPARE(dump.status, damaged ? 1 : 0);
        if (damaged && readable)
            QCOMPARE(dump.err, said);
        else if (damaged)
            QVERIFY2(dump.err.contains("F15.DAT"), qPrintable(dump.err));
        else
            QCOMPARE(dump.err, QString());

        QCOMPARE(csv.status, damaged ? 1 : 0);
        const QString arh = QDir(exported).filePath("A'asian Re.ARH.csv");
        if (!damaged) {
            QCOMPARE(csv.out, "215 files written\n");
        } else if (readable) {
            QCOMPARE(csv.out, "215 files written (1 incomplete)\n");
            QCOMPARE(csv.err, "tarnwick-cli: damaged " + dir + ": " + damage + '\n');
            // The rows it holds, as dump printed them.
            QFile f(arh);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll().count('\n'), dump.out.count(u'\n'));
        } else {
            QCOMPARE(csv.out, "214 files written, 1 skipped\n");
            QCOMPARE(csv.err, "tarnwick-cli: skipped " + dir + u'/' + damage + '\n');
            QVERIFY(!QFile::exists(arh));
        }

        if (damaged) {
            QCOMPARE(check.status, 1);
            QCOMPARE(check.out, damage + '\n');
            QCOMPARE(check.err, "tarnwick-cli: " + dir +
                                    ": 1 problem found; Tarnwick does not write ARH (F15.DAT) "
                                    "until it is repaired; the folder's other securities are "
                                    "written as ever\n");
        } else {
            QCOMPARE(check.status, 0);
            QCOMPARE(check.out, dir + ": no damage found\n");
        }

        // ARH is refused with its damage, untouched; a new security goes in beside it.
        const Run intoArh = cli(m_home, {"import", dir, "ARH", "A'asian Resources"},
                                csvRows(QDate(2012, 3, 16), 3));
        if (damaged) {
            QCOMPARE(intoArh.status, 1);
            QCOMPARE(intoArh.err, "tarnwick-cli: " + dir +
                                      ": ARH (F15.DAT) is damaged, nothing was written: " + damage +
                                      '\n');
            QVERIFY2(state(dir) == before, qPrintable(SnapshotDifference(before, state(dir))));
        } else {
            QVERIFY2(intoArh.status == 0, qPrintable(intoArh.err));
        }
        const Run beside =
            cli(m_home, {"import", dir, "NEWSYM", "New"}, csvRows(QDate(2020, 1, 1), 3));
        QVERIFY2(beside.status == 0, qPrintable(beside.err));
        const IndependentReader::Folder f = IndependentReader::read(dir);
        QVERIFY(f.find("NEWSYM") && f.find("NEWSYM")->rows.size() == 3);
        if (damaged)
            QCOMPARE(state(dir).value("F15.DAT"), before.value("F15.DAT"));
        QVERIFY(leftovers(dir).isEmpty());
    }

    // check tells a folder without any index file (or no folder at all) from a sound one: exit 5.
    void checkNeedsAnIndex_data()
    {
        QTest::addColumn<QStringList>("files"); // name=size in bytes of zeros; "!" no folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // on standard error, after "DIR: "
        const QString none = "no MetaStock files (MASTER, EMASTER or XMASTER)";
        QTest::newRow("an empty folder") << QStringList{} << 5 << none;
        QTest::newRow("only hidden files")
            << QStringList{".MASTER=53", ".tarnwick-lock=0", ".EMASTER=192"} << 5 << none;
        QTest::newRow("lookalikes")
            << QStringList{"MASTER.bak=53", "EMASTERS=192", "F1.DAT=28"} << 5 << none;
        QTest::newRow("no such folder")
            << QStringList{"!"} << 5 << "cannot read folder (No such file or directory)";
        QTest::newRow("index files without securities")
            << QStringList{"MASTER=53", "EMASTER=192"} << 0 << "";
        QTest::newRow("a MASTER a byte short")
            << QStringList{"MASTER=52"} << 1
            << "1 problem found; Tarnwick does not write this folder until they are repaired";
    }
    void checkNeedsAnIndex()
    {
        QFETCH(QStringList, files);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString dir = m_tmp.filePath(QStringLiteral("case-%1").arg(++m_serial));
        if (files != QStringList{"!"}) {
            QVERIFY(QDir().mkpath(dir));
            for (const QString& file : files) {
                QFile f(dir + u'/' + file.section(u'=', 0, 0));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(file.section(u'=', 1).toInt(), '\0'));
            }
        }
        const Run r = cli(m_home, {"check", dir});
        QCOMPARE(r.status, status);
        if (said.isEmpty()) {
            QCOMPARE(r.out, dir + ": no damage found\n");
            QCOMPARE(r.err, QString());
        } else {
            QCOMPARE(r.err.section(u'\n', -2, -2), "tarnwick-cli: " + dir + ": " + said);
        }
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
            5000);
        const Run rl = list.finish(0), rd = dump.finish(0), re = exportCsv.finish(0),
                  rw = download.finish(0);
        QVERIFY2(!rl.hung, "list blocked");
        QVERIFY2(!rd.hung, "dump blocked");
        QVERIFY2(!re.hung, "export-csv blocked");
        QVERIFY2(!rw.hung, "download blocked");
        const Run check = cli(m_home, {"check", dir}, {}, {}, 5000);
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
        (void)QTest::qWaitFor([&] { return !list.running() && !import.running(); }, 5000);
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

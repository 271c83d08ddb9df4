// SPDX-License-Identifier: GPL-3.0-or-later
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

// One change of a journal entry, as the store writes it: 'W' bytes at an offset (then a cut when
// newSize is not -1), 'R' a temporary file renamed over the name, 'D' the name removed.
struct JournalOp
{
    char kind = 'W';
    QByteArray name;
    quint64 offset = 0;
    qint64 newSize = -1;
    QByteArray bytes;
    QByteArray temp;
};
using JournalEntry = QList<JournalOp>;
using Journal = QList<JournalEntry>;

quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c ^= quint8(b);
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void putLe(QByteArray& out, quint64 v, int size)
{
    for (int i = 0; i < size; ++i)
        out += char(v >> (8 * i));
}

void putName(QByteArray& out, const QByteArray& name)
{
    putLe(out, quint64(name.size()), 2);
    out += name;
}

// The journal's bytes, written here from its layout (magic "TWJ1", payload size, CRC-32, then
// the ops), so a forged journal checks out exactly as a genuine one does.
QByteArray encodeJournal(const Journal& journal)
{
    QByteArray out;
    for (const JournalEntry& entry : journal) {
        QByteArray payload;
        putLe(payload, quint64(entry.size()), 4);
        for (const JournalOp& op : entry) {
            payload += char(op.kind == 'W' ? 1 : op.kind == 'R' ? 2 : op.kind == 'D' ? 3 : 9);
            putName(payload, op.name);
            if (op.kind == 'W') {
                putLe(payload, op.offset, 8);
                putLe(payload, quint64(op.newSize), 8);
                putLe(payload, quint64(op.bytes.size()), 4);
                payload += op.bytes;
            } else if (op.kind == 'R') {
                putName(payload, op.temp);
            }
        }
        putLe(out, 0x314A5754, 4);
        putLe(out, quint64(payload.size()), 4);
        putLe(out, crc32(payload), 4);
        out += payload;
    }
    return out;
}

JournalOp write(const QByteArray& name, quint64 offset, const QByteArray& bytes,
                qint64 newSize = -1)
{
    return {'W', name, offset, newSize, bytes, {}};
}
JournalOp replace(const QByteArray& name, const QByteArray& temp)
{
    return {'R', name, 0, -1, {}, temp};
}
JournalOp removal(const QByteArray& name)
{
    return {'D', name, 0, -1, {}, {}};
}

// A change a writer could have left: the volume of AAA's first row (F1.DAT, 7 fields) set to 2.
const JournalOp kSound = write("F1.DAT", 28 + 20, QByteArray("\x00\x00\x00\x82", 4));
// The largest a 7-field data file can be: its header and 65,534 rows.
constexpr qint64 kDataLimit = 65535 * 28;

} // namespace

Q_DECLARE_METATYPE(Journal)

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
            QVERIFY2(state(dir) == before, qPrintable(snapshotDifference(before, state(dir))));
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
        QVERIFY2(state(dir) == before, qPrintable(snapshotDifference(before, state(dir))));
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
            QVERIFY2(state(dir) == before, qPrintable(snapshotDifference(before, state(dir))));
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
        QVERIFY(folderSnapshot(dir).value(name) == (kind == u"fifo" ? "<fifo>" : "<folder>"));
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
            "withPidNames");            // also <target>.<pid>-<n>.tarnwick-tmp of the run itself
        QTest::addColumn<bool>("hard"); // hard links, not symbolic ones
        const QStringList targets{"MASTER", "EMASTER", "XMASTER", "F2.DAT", "F4.DAT"};
        QStringList fixed;
        for (const QString& t : targets)
            fixed << t + ".tarnwick-tmp";
        QTest::newRow("fixed temporary names") << fixed << false << false;
        QTest::newRow("the run's own temporary names") << QStringList{} << true << false;
        QTest::newRow("lock file") << QStringList{".tarnwick-lock"} << false << false;
        QTest::newRow("journal") << QStringList{".tarnwick-journal"} << false << false;
        QTest::newRow("lock file, a hard link") << QStringList{".tarnwick-lock"} << false << true;
        QTest::newRow("journal, a hard link") << QStringList{".tarnwick-journal"} << false << true;
        QTest::newRow("fixed temporary names, hard links") << fixed << false << true;
    }
    void plantedLinks()
    {
        QFETCH(QStringList, links);
        QFETCH(bool, withPidNames);
        QFETCH(bool, hard);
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
            QVERIFY(hard ? ::link(QFile::encodeName(victim).constData(),
                                  QFile::encodeName(dir + u'/' + l).constData()) == 0
                         : QFile::link(victim, dir + u'/' + l));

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
        const Run listed = cli(m_home, {"list", dir});
        QVERIFY2(listed.out.count(u'\n') > 100, qPrintable(listed.err));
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

    // A journal found in a folder is redone by the next reader or writer, so it may name only
    // what the store itself writes. Each forged entry comes after a sound change in the same
    // entry: refused, the journal is applied not even in part, and the folder is reported
    // damaged; one just inside each rule is applied.
    void forgedJournal_data()
    {
        QTest::addColumn<Journal>("journal");
        QTest::addColumn<QStringList>("plants"); // name=link|moved|copy:NAME|bytes:N made first
        QTest::addColumn<QString>("why");        // the refusal's words, "" when applied
        QTest::addColumn<QStringList>("after");  // when applied: name=size or name=gone

        auto refused = [](const char* tag, const JournalOp& forged, const QString& why,
                          const QStringList& plants = {}) {
            QTest::newRow(tag) << Journal{{kSound, forged}} << plants << why << QStringList{};
        };
        auto applied = [](const char* tag, const JournalOp& op, const QStringList& after,
                          const QStringList& plants = {}) {
            QTest::newRow(tag) << Journal{{kSound, op}} << plants << QString() << after;
        };
        const QString notAFile = QStringLiteral("not a file of a MetaStock folder");
        refused("removes notes.txt", removal("notes.txt"), notAFile);
        refused("creates evil.sh", write("evil.sh", 0, "#!/bin/sh\nrm -rf ~\n"), notAFile);
        refused("writes its own lock", write(".tarnwick-lock", 0, "1\n"), notAFile);
        refused("MASTER cut to nothing", write("MASTER", 0, {}, 0), "whole records");
        refused("MASTER cut one byte short of its header", write("MASTER", 0, {}, 52),
                "whole records");
        refused("MASTER cut to its header, which counts two", write("MASTER", 0, {}, 53),
                "damaged: MASTER");
        refused("MASTER cut by one of its two records", write("MASTER", 0, {}, 2 * 53),
                "damaged: MASTER");
        refused("MASTER one byte past its records", write("MASTER", 0, {}, 3 * 53 + 1),
                "whole records");
        refused("MASTER written off its records", write("MASTER", 54, QByteArray(53, ' ')),
                "whole records");
        refused("MASTER grown past 255 securities", write("MASTER", 256 * 53, QByteArray(53, '\0')),
                "larger than a MASTER");
        refused("F1.DAT grown to 4 GiB", write("F1.DAT", 0, {}, qint64(1) << 32),
                "larger than its security");
        refused("F1.DAT written at 4 GiB less a byte", write("F1.DAT", (quint64(1) << 32) - 1, "x"),
                "larger than its security");
        refused("F1.DAT one byte past the largest", write("F1.DAT", 0, {}, kDataLimit + 1),
                "larger than its security");
        refused("F1.DAT written a byte past the largest",
                write("F1.DAT", kDataLimit - 27, QByteArray(28, '\0')), "larger than its security");
        refused("F1.DAT cut inside its header", write("F1.DAT", 0, {}, 27), "whole records");
        refused("F1.DAT cut inside a row", write("F1.DAT", 0, {}, 5 * 28 + 1), "whole records");
        refused("F3.DAT, which the index does not name", write("F3.DAT", 0, QByteArray(28, '\0')),
                "does not name");
        refused("f1.dat, one letter case off F1.DAT", write("f1.dat", 48, "xxxx"),
                "the folder's file is F1.DAT");
        refused("master, one letter case off MASTER", write("master", 0, {}, 3 * 53),
                "the folder's file is MASTER");
        refused("MASTERS", write("MASTERS", 0, "x"), notAFile);
        refused("F01.DAT", write("F01.DAT", 48, "xxxx"), notAFile);
        refused("F0.DAT", write("F0.DAT", 48, "xxxx"), notAFile);
        refused("F1.DAT with a blank after it", write("F1.DAT ", 48, "xxxx"), notAFile);
        refused("F1.DATA", write("F1.DATA", 48, "xxxx"), notAFile);
        refused("F256.DAT", write("F256.DAT", 0, QByteArray(28, '\0')), notAFile);
        refused("F255.MWD", write("F255.MWD", 0, QByteArray(28, '\0')), notAFile);
        refused("F65536.MWD", write("F65536.MWD", 0, QByteArray(28, '\0')), notAFile);
        refused("F1.DOP written", write("F1.DOP", 0, "\"OPEN\",5,5\n"), "only removes");
        refused("F2.DAT removed, which the index names", removal("F2.DAT"), "still names");
        refused("F2.DOP removed, whose F2 the index names", removal("F2.DOP"), "still names",
                {"F2.DOP=bytes:12"});
        refused("MASTER removed", removal("MASTER"), "only writes in place");
        refused("a planted link renamed over MASTER",
                replace("MASTER", "MASTER.4242-1.tarnwick-tmp"), "only writes in place",
                {"MASTER.4242-1.tarnwick-tmp=link"});
        refused("a planted link renamed over F2.DAT",
                replace("F2.DAT", "F2.DAT.4242-1.tarnwick-tmp"), "a symbolic link",
                {"F2.DAT.4242-1.tarnwick-tmp=link"});
        refused("F2.DAT written through a link", write("F2.DAT", 48, "xxxx"), "a symbolic link",
                {"F2.DAT=moved"});
        refused("F2.DAT, a folder", removal("F2.DAT"), "not a regular file", {"F2.DAT=folder"});
        refused("another file's temporary renamed over F2.DAT",
                replace("F2.DAT", "F1.DAT.4242-1.tarnwick-tmp"), "not a temporary file",
                {"F1.DAT.4242-1.tarnwick-tmp=copy:F2.DAT"});
        refused("a temporary name without its serial",
                replace("F2.DAT", "F2.DAT.4242.tarnwick-tmp"), "not a temporary file",
                {"F2.DAT.4242.tarnwick-tmp=copy:F2.DAT"});
        refused("notes.txt renamed over F2.DAT", replace("F2.DAT", "notes.txt"),
                "not a temporary file");
        refused("an empty temporary renamed over F2.DAT",
                replace("F2.DAT", "F2.DAT.4242-1.tarnwick-tmp"), "whole records",
                {"F2.DAT.4242-1.tarnwick-tmp=bytes:0"});
        refused("a temporary a byte past whole rows renamed over F2.DAT",
                replace("F2.DAT", "F2.DAT.4242-1.tarnwick-tmp"), "whole records",
                {"F2.DAT.4242-1.tarnwick-tmp=bytes:309"});
        refused("a temporary past the largest renamed over F2.DAT",
                replace("F2.DAT", "F2.DAT.4242-1.tarnwick-tmp"), "larger than its security",
                {QStringLiteral("F2.DAT.4242-1.tarnwick-tmp=bytes:%1").arg(kDataLimit + 28)});
        QTest::newRow("an unknown kind of change")
            << Journal{{kSound, JournalOp{'X', "F1.DAT", 0, -1, {}, {}}}} << QStringList{}
            << QStringLiteral("cannot be read") << QStringList{};
        QTest::newRow("a sound entry, then a forged one")
            << Journal{{kSound}, {removal("notes.txt")}} << QStringList{} << notAFile
            << QStringList{};

        applied("the sound change alone", write("F1.DAT", 2, QByteArray("\x0B\x00", 2)),
                {"F1.DAT=308"});
        applied("MASTER cut to its own records", write("MASTER", 0, {}, 3 * 53), {"MASTER=159"});
        applied("F1.DAT written up to the largest",
                write("F1.DAT", kDataLimit - 28, QByteArray(28, '\0')),
                {QStringLiteral("F1.DAT=%1").arg(kDataLimit)});
        applied("F1.DAT cut to its header", write("F1.DAT", 0, {}, 28), {"F1.DAT=28"});
        applied("a stray F3.DAT removed", removal("F3.DAT"), {"F3.DAT=gone"},
                {"F3.DAT=copy:F1.DAT"});
        applied("a stray F3.DOP removed", removal("F3.DOP"), {"F3.DOP=gone"}, {"F3.DOP=bytes:12"});
        applied("F2.DAT removed when already gone", removal("F5.DAT"), {"F5.DAT=gone"});
        applied("a temporary renamed over F2.DAT", replace("F2.DAT", "F2.DAT.4242-17.tarnwick-tmp"),
                {"F2.DAT=56", "F2.DAT.4242-17.tarnwick-tmp=gone"},
                {"F2.DAT.4242-17.tarnwick-tmp=bytes:56"});
        applied("a temporary already renamed", replace("F2.DAT", "F2.DAT.4242-1.tarnwick-tmp"),
                {"F2.DAT=308"});
    }
    void forgedJournal()
    {
        QFETCH(Journal, journal);
        QFETCH(QStringList, plants);
        QFETCH(QString, why);
        QFETCH(QStringList, after);
        const QString dir = m_tmp.filePath(QStringLiteral("journal-%1").arg(++m_serial));
        for (const char* symbol : {"AAA", "BBB"})
            QCOMPARE(
                cli(m_home, {"import", dir, symbol, "A security"}, csvRows(QDate(2020, 1, 1), 10))
                    .status,
                0);
        const QString victim = m_tmp.filePath(QStringLiteral("victim-%1").arg(m_serial));
        const QByteArray victimBytes = "nothing of the folder belongs here\n";
        const QByteArray notes = "the user's own notes\n";
        auto put = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        QVERIFY(put(victim, victimBytes));
        QVERIFY(put(dir + "/notes.txt", notes));
        for (const QString& plant : plants) {
            const QString name = plant.section(u'=', 0, 0), what = plant.section(u'=', 1);
            const QString path = dir + u'/' + name;
            if (what == u"link") {
                QVERIFY(QFile::link(victim, path));
            } else if (what == u"moved") {
                QVERIFY(QFile::remove(victim) && QFile::rename(path, victim));
                QVERIFY(QFile::link(victim, path));
            } else if (what == u"folder") {
                QVERIFY(QFile::remove(path) && QDir().mkdir(path));
            } else if (what.startsWith(u"copy:")) {
                QVERIFY(QFile::copy(dir + u'/' + what.mid(5), path));
            } else {
                QVERIFY(put(path, QByteArray(what.mid(6).toInt(), '\0')));
            }
        }
        const QByteArray victimBefore =
            folderSnapshot(m_tmp.path()).value(victim.section(u'/', -1));
        QVERIFY(put(dir + "/.tarnwick-journal", encodeJournal(journal)));
        const auto before = folderSnapshot(dir);

        Run r = cli(m_home, {"list", dir});
        QVERIFY(!r.hung);
        QCOMPARE(folderSnapshot(m_tmp.path()).value(victim.section(u'/', -1)), victimBefore);
        QVERIFY(!QFile::exists(dir + "/evil.sh"));
        if (!why.isEmpty()) {
            // Read as it is, reported damaged, not a byte applied; every later open alike.
            QVERIFY2(r.status == 1 && r.out.count(u'\n') == 2, qPrintable(r.out + r.err));
            QVERIFY2(r.err.contains(".tarnwick-journal: ") && r.err.contains(why) &&
                         r.err.contains("nothing of it was applied"),
                     qPrintable(r.err));
            QVERIFY2(folderSnapshot(dir) == before,
                     qPrintable(snapshotDifference(before, folderSnapshot(dir))));
            r = cli(m_home, {"import", dir, "CCC", "Another"}, csvRows(QDate(2020, 1, 1), 3));
            QVERIFY2(r.status == 1 && r.err.contains("is damaged, nothing was written") &&
                         r.err.contains(".tarnwick-journal: ") && r.err.contains(why),
                     qPrintable(r.err));
            r = cli(m_home, {"check", dir});
            QVERIFY2(r.status == 1 && r.out.contains(".tarnwick-journal: "),
                     qPrintable(r.out + r.err));
            QVERIFY2(folderSnapshot(dir) == before,
                     qPrintable(snapshotDifference(before, folderSnapshot(dir))));
            QCOMPARE(folderSnapshot(m_tmp.path()).value(victim.section(u'/', -1)), victimBefore);
            return;
        }
        // Applied: the journal is gone with every temporary file, the sound change is made.
        QVERIFY2(!r.err.contains(".tarnwick-journal"), qPrintable(r.err));
        const auto now = folderSnapshot(dir);
        QVERIFY2(!now.contains(".tarnwick-journal") && leftovers(dir).isEmpty(),
                 qPrintable(snapshotDifference(before, now)));
        QCOMPARE(now.value("notes.txt"), notes);
        const QByteArray f1 = now.value("F1.DAT");
        if (f1.size() > 52)
            QCOMPARE(f1.mid(48, 4), QByteArray("\x00\x00\x00\x82", 4));
        for (const QString& a : after) {
            const QString name = a.section(u'=', 0, 0), what = a.section(u'=', 1);
            if (what == u"gone")
                QVERIFY2(!now.contains(name), qPrintable(name + " is still there"));
            else
                QVERIFY2(now.value(name).size() == what.toInt(),
                         qPrintable(QStringLiteral("%1 holds %2 bytes, not %3")
                                        .arg(name)
                                        .arg(now.value(name).size())
                                        .arg(what)));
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

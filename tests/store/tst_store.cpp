// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Codec.h"
#include "store/FileIo.h"
#include "store/FolderIndex.h"
#include "store/FolderLock.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "store/SysIo.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include <sys/stat.h>

using namespace ms;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file of a folder with its content; an open writer's lock and empty journal are not
// part of the folder's state. Links, folders and FIFOs are what they are (never opened).
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
        const QFileInfo info(QDir(dir).filePath(name));
        if (info.isSymLink() || !info.isFile()) {
            files.insert(name, info.isSymLink() ? "<link to " + info.symLinkTarget().toUtf8() + '>'
                               : info.isDir()   ? QByteArray("<folder>")
                                                : QByteArray("<special>"));
            continue;
        }
        const QByteArray bytes = fileBytes(QDir(dir).filePath(name));
        if (name == ".tarnwick-lock" || (name == ".tarnwick-journal" && bytes.isEmpty()))
            continue;
        files.insert(name, bytes);
    }
    return files;
}

struct Row
{
    qint32 date;
    double open, high, low, close, volume;
};

// A folder with one daily security holding `rows`.
void makeSecurity(const QString& dir, const std::string& symbol, const std::string& name,
                  const QList<Row>& rows)
{
    MetaStockWriter w;
    w.CreateFolder(dir.toStdString());
    w.OpenFolder(dir.toStdString());
    w.CreateSecurity(symbol, name, 1);
    for (const Row& r : rows)
        w.AddRecord(r.date, 0, r.open, r.high, r.low, r.close, r.volume, 0);
    w.CloseSecurity();
    w.CloseFolder();
}

QList<qint32> storedDates(const QString& dir, const std::string& symbol)
{
    MetaStockReader r;
    r.OpenDirectory(dir.toStdString());
    r.OpenSecurityBySymbol(symbol);
    r.SetReadMode(2);
    QList<qint32> dates;
    while (r.MoreRecords() > 0) {
        r.NextRecord();
        dates << r.RecordDate();
    }
    return dates;
}

// A 7-field data file: a header whose last record is `counted` + 1, then `rows` rows a day apart
// from 2024-01-01 (a day back each when `backwards`), then `extra` bytes of 0x55. `intraday`:
// date, time, open .. volume, the rows a minute apart on 2024-01-01 from 10:00.
QByteArray dataFile(int counted, int rows, int extra = 0, bool backwards = false,
                    bool intraday = false)
{
    QByteArray bytes(28 * (rows + 1), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    putU16(p + 2, std::uint16_t(counted + 1));
    const QDate first(2024, 1, 1);
    for (int i = 0; i < rows; ++i) {
        const int step = backwards ? -i : i;
        const QDate day = intraday ? first : first.addDays(step);
        std::uint8_t* row = p + 28 * (i + 1);
        floatToMbf(dateNumberToFloat(day.year() * 10000 + day.month() * 100 + day.day()), row);
        for (int k = 1; k < 7; ++k)
            floatToMbf(k == 1 && intraday ? 100000 + 100 * step : 1.5 + k, row + 4 * k);
    }
    return bytes + QByteArray(extra, '\x55');
}

// Puts `kind` of damage (or of soundness) where `path` is; false when it cannot.
bool plantDataFile(const QString& path, const QString& kind, const QByteArray& bytes)
{
    QFile::remove(path);
    if (kind == u"missing")
        return true;
    if (kind == u"link to nothing")
        return QFile::link(path + ".gone", path);
    if (kind == u"folder")
        return QDir().mkdir(path);
    if (kind == u"fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    if (kind == u"link to a sound file") {
        QFile target(path + ".target");
        return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size() &&
               QFile::link(path + ".target", path);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::uint32_t u32(const QByteArray& b, int at)
{
    return getU32(reinterpret_cast<const std::uint8_t*>(b.constData()) + at);
}
float mbfAt(const QByteArray& b, int at)
{
    return mbfToFloat(reinterpret_cast<const std::uint8_t*>(b.constData()) + at);
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_tmp;
    int m_case = 0;
    QString m_dir;

private Q_SLOTS:
    void init() { m_dir = m_tmp.filePath(QString::number(++m_case)); }
    void cleanup() { setWriteFaultHook(nullptr); }

    // The bytes other readers rely on, at the offsets of the format.
    void newSecurityLayout()
    {
        makeSecurity(m_dir, "IBM", "International Business Machines",
                     {{20240105, 1, 2, 0.5, 1.5, 1000}});
        const QByteArray master = fileBytes(m_dir + "/MASTER");
        QCOMPARE(master.size(), 2 * 53);
        QCOMPARE(int(master[0]), 1); // count
        QCOMPARE(int(master[2]), 1); // highest F#
        const QByteArray rec = master.mid(53);
        QCOMPARE(int(rec[0]), 1);
        QCOMPARE(rec.mid(1, 2), QByteArray("\x65\x00", 2));
        QCOMPARE(int(rec[3]), 28);
        QCOMPARE(int(rec[4]), 7);
        QCOMPARE(rec.mid(7, 16), QByteArray("International Bu"));
        QCOMPARE(mbfAt(rec, 25), 1240105.0f);
        QCOMPARE(mbfAt(rec, 29), 1240105.0f);
        QCOMPARE(rec[33], 'D');
        QCOMPARE(rec.mid(36, 14), QByteArray("IBM           "));

        const QByteArray em = fileBytes(m_dir + "/EMASTER");
        QCOMPARE(em.size(), 2 * 192);
        QCOMPARE(int(em[0]), 1);
        const QByteArray erec = em.mid(192);
        QCOMPARE(erec.mid(0, 2), QByteArray("66"));
        QCOMPARE(int(erec[2]), 1);
        QCOMPARE(int(erec[6]), 7);
        QCOMPARE(int(quint8(erec[7])), 0x7F);
        QCOMPARE(erec.mid(11, 4), QByteArray("IBM\0", 4));
        QCOMPARE(erec.mid(139, 32), QByteArray("International Business Machines\0", 32));
        QCOMPARE(u32(erec, 126), 20240105u);

        const QByteArray dat = fileBytes(m_dir + "/F1.DAT");
        QCOMPARE(dat.size(), 2 * 28);
        QCOMPARE(dat.mid(0, 4), QByteArray("\0\0\x02\0", 4)); // last record number, header = 1
        QCOMPARE(mbfAt(dat, 28), 1240105.0f);
        QCOMPARE(mbfAt(dat, 32), 1.0f);    // open
        QCOMPARE(mbfAt(dat, 44), 1.5f);    // close
        QCOMPARE(mbfAt(dat, 48), 1000.0f); // volume
        QVERIFY(!QFile::exists(m_dir + "/XMASTER"));
    }

    // Every field of the three index files at the offsets of the format, from a folder this
    // program wrote: F1 in MASTER/EMASTER, F256 in XMASTER, each with distinct first and last
    // dates so that no two date fields can stand in for each other.
    void indexRecordLayout()
    {
        MetaStockWriter w;
        w.CreateFolder(m_dir.toStdString());
        w.OpenFolder(m_dir.toStdString());
        w.CreateSecurity("FIRST", "First security of all", 1);
        w.AddRecord(20240102, 0, 1, 2, 0.5, 1.5, 1000, 0);
        w.AddRecord(20240105, 0, 1, 2, 0.5, 1.5, 1000, 0);
        w.CloseSecurity();
        for (int i = 2; i <= 255; ++i) {
            w.CreateSecurity("S" + std::to_string(i), "S", 1);
            w.CloseSecurity();
        }
        w.CreateSecurity("XSYM", "Weekly security in XMASTER", 2);
        w.AddRecord(20240108, 0, 1, 2, 0.5, 1.5, 1000, 0);
        w.AddRecord(20240115, 0, 1, 2, 0.5, 1.5, 1000, 0);
        w.CloseSecurity();
        w.CloseFolder();
        auto at = [](const QByteArray& b, int offset) { return int(quint8(b[offset])); };
        auto u16 = [](const QByteArray& b, int offset) {
            return int(getU16(reinterpret_cast<const std::uint8_t*>(b.constData()) + offset));
        };
        auto ieee = [](const QByteArray& b, int offset) {
            return getIeee(reinterpret_cast<const std::uint8_t*>(b.constData()) + offset);
        };

        const QByteArray master = fileBytes(m_dir + "/MASTER");
        QCOMPARE(master.size(), 256 * 53);
        QCOMPARE(at(master, 0), 255);
        QCOMPARE(at(master, 1), 0);
        QCOMPARE(u16(master, 2), 255);
        const QByteArray m = master.mid(53, 53);
        QCOMPARE(at(m, 0), 1);
        QCOMPARE(u16(m, 1), 101);
        QCOMPARE(at(m, 3), 28);
        QCOMPARE(at(m, 4), 7);
        QCOMPARE(m.mid(7, 16), QByteArray("First security o"));
        QCOMPARE(mbfAt(m, 25), 1240102.0f);
        QCOMPARE(mbfAt(m, 29), 1240105.0f);
        QCOMPARE(m[33], 'D');
        QCOMPARE(u16(m, 34), 0);
        QCOMPARE(m.mid(36, 14), QByteArray("FIRST         "));
        QCOMPARE(m.mid(50, 3), QByteArray("  \0", 3));

        const QByteArray emaster = fileBytes(m_dir + "/EMASTER");
        QCOMPARE(emaster.size(), 256 * 192);
        QCOMPARE(at(emaster, 0), 255);
        QCOMPARE(at(emaster, 1), 0);
        QCOMPARE(u16(emaster, 2), 255);
        const QByteArray e = emaster.mid(192, 192);
        QCOMPARE(e.mid(0, 2), QByteArray("66"));
        QCOMPARE(at(e, 2), 1);
        QCOMPARE(at(e, 6), 7);
        QCOMPARE(at(e, 7), 0x7F);
        QCOMPARE(e[9], ' ');
        QCOMPARE(e.mid(11, 14), QByteArray("FIRST\0\0\0\0\0\0\0\0\0", 14));
        QCOMPARE(e.mid(32, 16), QByteArray("First security o"));
        QCOMPARE(e[60], 'D');
        QCOMPARE(u16(e, 62), 0);
        QCOMPARE(ieee(e, 64), 1240102.0f);
        QCOMPARE(ieee(e, 72), 1240105.0f);
        QCOMPARE(u32(e, 126), 20240102u);
        QCOMPARE(e.mid(139, 46), QByteArray("First security of all").leftJustified(46, '\0'));

        const QByteArray xmaster = fileBytes(m_dir + "/XMASTER");
        QCOMPARE(xmaster.size(), 2 * 150);
        QCOMPARE(xmaster.left(4), QByteArray::fromHex("5DFE584D"));
        QCOMPARE(u16(xmaster, 10), 1);
        QCOMPARE(u16(xmaster, 14), 1);
        QCOMPARE(u16(xmaster, 18), 257);
        const QByteArray x = xmaster.mid(150, 150);
        QCOMPARE(at(x, 0), 1);
        QCOMPARE(x.mid(1, 15), QByteArray("XSYM").leftJustified(15, '\0'));
        QCOMPARE(x.mid(16, 46), QByteArray("Weekly security in XMASTER").leftJustified(46, '\0'));
        QCOMPARE(x[62], 'W');
        QCOMPARE(u16(x, 63), 0);
        QCOMPARE(u16(x, 65), 256);
        QCOMPARE(at(x, 70), 0x7F);
        QCOMPARE(u32(x, 80), 0u);
        QCOMPARE(u32(x, 104), 20240108u);
        QCOMPARE(u32(x, 108), 20240108u);
        QCOMPARE(u32(x, 116), 20240115u);
    }

    void recordsStayOrderedOnePerDay()
    {
        makeSecurity(m_dir, "A", "A",
                     {{20240103, 1, 1, 1, 1, 1},
                      {20240101, 2, 2, 2, 2, 2},
                      {20240102, 3, 3, 3, 3, 3},
                      {20240103, 4, 4, 4, 4, 4}});
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>({20240101, 20240102, 20240103}));
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.OpenSecurityBySymbol(" a ");
        QCOMPARE(r.RecordCount(), 3);
        QCOMPARE(r.SecurityFirstDate(), 20240101);
        QCOMPARE(r.SecurityLastDate(), 20240103);
        r.NextRecord();
        r.NextRecord();
        r.NextRecord();
        QCOMPARE(r.RecordClose(), 4.0); // the later AddRecord replaced the day
        QCOMPARE(r.MoreRecords(), 0);
        QVERIFY_THROWS_EXCEPTION(StoreError, r.NextRecord());
    }

    // Many rows at once end as the same rows one by one would: in order or not, after stored
    // days or among them, with repeated days, and up to the same refusal.
    void addRecordsAsOneByOne_data()
    {
        QTest::addColumn<QList<qint32>>("stored");
        QTest::addColumn<QList<qint32>>("added");
        QTest::addColumn<bool>("times"); // given with the rows; a daily security drops them
        const QList<qint32> none;
        QTest::newRow("in order, empty")
            << none << QList<qint32>{20240102, 20240103, 20240105} << false;
        QTest::newRow("after stored")
            << QList<qint32>{20240101} << QList<qint32>{20240102, 20240103} << false;
        QTest::newRow("among stored")
            << QList<qint32>{20240101, 20240104} << QList<qint32>{20240102, 20240103} << false;
        QTest::newRow("replaces a stored day")
            << QList<qint32>{20240101, 20240102} << QList<qint32>{20240102, 20240103} << false;
        QTest::newRow("a day twice")
            << none << QList<qint32>{20240102, 20240102, 20240103} << false;
        QTest::newRow("out of order") << none << QList<qint32>{20240103, 20240102} << false;
        QTest::newRow("newest first, a day twice")
            << none << QList<qint32>{20240105, 20240103, 20240104, 20240103, 20240101} << false;
        QTest::newRow("newest first among stored")
            << QList<qint32>{20240102, 20240106} << QList<qint32>{20240105, 20240103, 20240101}
            << false;
        QTest::newRow("out of order, then a bad value")
            << none << QList<qint32>{20240103, 20240102, -20240101} << false;
        QTest::newRow("a bad date after good ones")
            << none << QList<qint32>{20240102, 20240230, 20240103} << false;
        QTest::newRow("beyond the last storable date")
            << none << QList<qint32>{20240102, 35780101} << false;
        QTest::newRow("a value too large") << none << QList<qint32>{20240102, -20240103} << false;
        QTest::newRow("times of day")
            << none << QList<qint32>{20240102, 20240102, 20240103} << true;
        QTest::newRow("none") << QList<qint32>{20240101} << none << false;
    }
    void addRecordsAsOneByOne()
    {
        QFETCH(QList<qint32>, stored);
        QFETCH(QList<qint32>, added);
        QFETCH(bool, times);
        // A negative date stands for a row with an unstorable value on that day.
        auto record = [&](qint32 d, int i) {
            Record r;
            r.date = std::abs(d);
            r.time = times ? 93000 + i : i - 1; // -1: not given
            r.open = float(i);
            r.high = d < 0 ? std::numeric_limits<float>::infinity() : float(i + 1);
            r.low = 0.5f;
            r.close = float(i) + 0.25f;
            r.volume = float(1000 * i);
            r.openInterest = i % 2 ? -1.0f : float(i);
            return r;
        };
        QMap<QString, QByteArray> results[2];
        QString errors[2];
        for (int way = 0; way < 2; ++way) {
            const QString dir = m_dir + (way ? "/bulk" : "/single");
            MetaStockWriter w;
            w.CreateFolder(dir.toStdString());
            w.OpenFolder(dir.toStdString());
            w.CreateSecurity("A", "A", 1);
            for (int i = 0; i < stored.size(); ++i)
                w.AddRecord(stored[i], 0, 9, 9, 9, 9, 9, 9);
            w.SaveSecurity();
            std::vector<Record> rows;
            for (int i = 0; i < added.size(); ++i)
                rows.push_back(record(added[i], i));
            try {
                if (way)
                    w.AddRecords(rows);
                else
                    for (const Record& r : rows)
                        w.AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume,
                                    r.openInterest);
            } catch (const StoreError& e) {
                errors[way] = QString::fromStdString(e.what()).remove(dir);
            }
            QList<QByteArray> held;
            for (const Record& r : w.records())
                held << QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
            w.CloseFolder();
            results[way] = snapshot(dir);
            results[way].insert("held", held.join());
        }
        QCOMPARE(errors[1], errors[0]);
        QCOMPARE(results[1], results[0]);
    }

    void deletingAndChanging_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<qint32>>("left");
        const QList<qint32> all{20240101, 20240102, 20240103, 20240104, 20240105};
        QTest::newRow("one day") << "del 20240103"
                                 << QList<qint32>{20240101, 20240102, 20240104, 20240105};
        QTest::newRow("absent day") << "del 20240110" << all;
        QTest::newRow("range keeps outside")
            << "range 20240102 20240104" << QList<qint32>{20240101, 20240105};
        QTest::newRow("range from first")
            << "range 20240101 20240103" << QList<qint32>{20240104, 20240105};
        QTest::newRow("reversed range") << "range 20240104 20240102" << all;
        QTest::newRow("range beyond") << "range 19000101 20991231" << QList<qint32>{};
    }
    void deletingAndChanging()
    {
        QFETCH(QString, action);
        QFETCH(QList<qint32>, left);
        QList<Row> rows;
        for (int d = 1; d <= 5; ++d)
            rows.append({20240100 + d, 1, 1, 1, 1, 1});
        makeSecurity(m_dir, "A", "A", rows);
        const QStringList a = action.split(' ');
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.OpenSecurityByName("A");
        if (a[0] == "del")
            w.DeleteRecord(a[1].toStdString());
        else
            w.DeleteRecordRange(a[1].toStdString(), a[2].toStdString());
        w.SaveSecurity();
        w.CloseSecurity();
        QCOMPARE(storedDates(m_dir, "A"), left);
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.NextSecurity();
        QCOMPARE(r.SecurityFirstDate(), left.isEmpty() ? 20240101 : left.first());
        QCOMPARE(r.SecurityLastDate(), left.isEmpty() ? 0 : left.last());
    }

    void changeRecordKeepsOpenInterest()
    {
        MetaStockWriter w;
        w.CreateFolder(m_dir.toStdString());
        w.OpenFolder(m_dir.toStdString());
        w.CreateSecurity("FUT", "Future", 1);
        w.AddRecord(20240102, -1, 1, 2, 0.5, 1.5, 100, 77);
        w.AddRecord(20240103, -1, 1, 2, 0.5, 1.5, 100, -1);
        QVERIFY(w.RecordExists("20240102"));
        QVERIFY(!w.RecordExists("20240104"));
        w.ChangeRecord("20240102", "-1", -1, 5, 6, 4, 5.5, 200, -1.0);
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 w.ChangeRecord("20240104", "-1", -1, 1, 1, 1, 1, 1, -1));
        QVERIFY_THROWS_EXCEPTION(StoreError, w.RecordExists("2024-01-02"));
        QVERIFY_THROWS_EXCEPTION(StoreError, w.DeleteRecord("20241301"));
        w.CloseFolder(); // saves, like CloseSecurity
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.OpenSecurityBySymbol("FUT");
        r.NextRecord();
        QCOMPARE(r.RecordOpen(), 5.0);
        QCOMPARE(r.RecordClose(), 5.5);
        QCOMPARE(r.RecordVolume(), 200.0);
        QCOMPARE(r.RecordOpenInterest(), 77.0);
        r.NextRecord();
        QCOMPARE(r.RecordOpenInterest(), 0.0);
        QCOMPARE(r.RecordTime(), 0);
    }

    // The create windows add and delete a placeholder record: the security starts empty at its
    // first date.
    void placeholderKeepsFirstDate()
    {
        MetaStockWriter w;
        w.CreateFolder(m_dir.toStdString());
        w.OpenFolder(m_dir.toStdString());
        w.CreateSecurity("NEW", "New One", 1);
        w.AddRecord(20200601, 0, 0, 0, 0, 0, 0, 0);
        w.DeleteRecord("20200601");
        w.CloseSecurity();
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.OpenSecurityBySymbol("NEW");
        QCOMPARE(r.RecordCount(), 0);
        QCOMPARE(r.SecurityFirstDate(), 20200601);
        QCOMPARE(r.SecurityLastDate(), 0);
    }

    // Several at once are the bytes one by one would write; a refusal anywhere in the list, or a
    // write that fails, leaves the folder exactly as it was.
    void createSecuritiesAtOnce_data()
    {
        QTest::addColumn<QString>("refused"); // a symbol to add that is refused, "" for none
        QTest::newRow("all") << "";
        QTest::newRow("one already there") << "OLD";
        QTest::newRow("listed twice, other case") << "s100";
        QTest::newRow("symbol too long") << "ABCDEFGHIJKLMNOPQRSTU";
        QTest::newRow("a write fails") << "@fault";
    }
    void createSecuritiesAtOnce()
    {
        QFETCH(QString, refused);
        const QString one = m_dir + "-one";
        std::vector<NewSecurity> list;
        for (int i = 1; i <= 300; ++i)
            list.push_back(
                {"S" + std::to_string(i), "Listed " + std::to_string(i), 1, i == 7 ? 20200601 : 0});
        for (const QString& dir : {m_dir, one}) {
            MetaStockWriter w;
            w.CreateFolder(dir.toStdString());
            w.OpenFolder(dir.toStdString());
            w.CreateSecurity("OLD", "Old One", 1);
            w.CloseFolder();
        }
        {
            MetaStockWriter w;
            w.OpenFolder(one.toStdString());
            for (const NewSecurity& s : list) {
                w.CreateSecurity(s.symbol, s.name, s.periodicity);
                if (s.firstDate) {
                    w.AddRecord(s.firstDate, 0, 0, 0, 0, 0, 0, 0);
                    w.DeleteRecord(std::to_string(s.firstDate));
                }
                w.CloseSecurity();
            }
        }
        const QMap<QString, QByteArray> before = snapshot(m_dir);
        if (!refused.isEmpty() && refused != u"@fault")
            list.insert(list.begin() + 150, {refused.toStdString(), "x", 1, 0});
        static int writes;
        writes = 0;
        if (refused == u"@fault")
            setWriteFaultHook(
                [](const std::filesystem::path&, std::size_t) { return ++writes != 200; });
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        if (refused.isEmpty()) {
            w.CreateSecurities(list);
            w.CloseFolder();
            QCOMPARE(snapshot(m_dir), snapshot(one));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(StoreError, w.CreateSecurities(list));
        w.CloseFolder();
        setWriteFaultHook(nullptr);
        QCOMPARE(snapshot(m_dir), before);
    }

    // The first and last dates written are the ones the reader gives back: as records, as the
    // index's first and last dates and as the first date an empty security keeps.
    void storableDatesReadBack_data()
    {
        QTest::addColumn<qint32>("date");
        QTest::newRow("first") << 19000101;
        QTest::newRow("last") << 28991231;
    }
    void storableDatesReadBack()
    {
        QFETCH(qint32, date);
        makeSecurity(m_dir, "A", "A", {{date, 1, 2, 0.5, 1.5, 100}});
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>{date});
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.CreateSecurity("EMPTY", "Empty", 1);
            w.AddRecord(date, 0, 0, 0, 0, 0, 0, 0);
            w.DeleteRecord(std::to_string(date));
            w.CloseFolder();
        }
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        for (const char* symbol : {"A", "EMPTY"}) {
            r.SelectSecurityBySymbol(symbol);
            QCOMPARE(r.SecurityFirstDate(), date);
            QCOMPARE(r.SecurityLastDate(), symbol == std::string("A") ? date : 0);
        }
        QVERIFY(r.FolderDamage().empty());
        QVERIFY(checkFolder(m_dir.toStdString()).empty());
    }

    void unsavedChangesAreDiscarded()
    {
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        const auto before = snapshot(m_dir);
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.OpenSecurityBySymbol("A");
            w.AddRecord(20240102, 0, 2, 2, 2, 2, 2, 0);
            w.DeleteRecord("20240101");
        }
        QCOMPARE(snapshot(m_dir), before);
    }

    // 255 securities fit MASTER/EMASTER; the rest go to XMASTER with .MWD files.
    void manySecuritiesSpillIntoXmaster()
    {
        MetaStockWriter w;
        w.CreateFolder(m_dir.toStdString());
        w.OpenFolder(m_dir.toStdString());
        for (int i = 0; i < 300; ++i) {
            w.CreateSecurity("S" + std::to_string(i),
                             "Security number " + std::to_string(i) + " with a long name", 1);
            w.AddRecord(20240101 + i % 28, 0, i, i, i, i, i, 0);
            w.CloseSecurity();
        }
        const QByteArray master = fileBytes(m_dir + "/MASTER");
        QCOMPARE(quint8(master[0]), quint8(255));
        QCOMPARE(quint8(master[2]), quint8(255));
        const QByteArray xm = fileBytes(m_dir + "/XMASTER");
        QCOMPARE(xm.size(), 46 * 150);
        QCOMPARE(xm.left(4), QByteArray::fromHex("5DFE584D"));
        QCOMPARE(getU16(reinterpret_cast<const std::uint8_t*>(xm.constData()) + 10), 45);
        QCOMPARE(getU16(reinterpret_cast<const std::uint8_t*>(xm.constData()) + 18), 256 + 45);
        QVERIFY(QFile::exists(m_dir + "/F255.DAT"));
        QVERIFY(QFile::exists(m_dir + "/F256.MWD"));
        QVERIFY(QFile::exists(m_dir + "/F300.MWD"));

        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        QCOMPARE(r.MoreSecurities(), 300);
        for (int i = 0; i < 300; ++i) {
            r.NextSecurity();
            QCOMPARE(r.SecuritySymbol(), "S" + std::to_string(i));
            QCOMPARE(r.SecurityName(),
                     "Security number " + std::to_string(i) + " with a long name");
            QCOMPARE(r.SecurityFileName(), i < 255 ? "F" + std::to_string(i + 1) + ".DAT"
                                                   : "F" + std::to_string(i + 1) + ".MWD");
        }
        r.OpenSecurityBySymbol("S299");
        r.NextRecord();
        QCOMPARE(r.RecordClose(), 299.0);

        // A freed MASTER number is used again.
        w.DeleteSecurity("S10");
        QVERIFY(!QFile::exists(m_dir + "/F11.DAT"));
        w.CreateSecurity("NEW", "New", 1);
        QVERIFY(QFile::exists(m_dir + "/F11.DAT"));
        QVERIFY(w.SecurityExists("NEW"));
        QVERIFY(!w.SecurityExists("S10"));
    }

    void refusesWhatTheFormatCannotHold_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("symbol of 15") << "symbol";
        QTest::newRow("name of 46") << "name";
        QTest::newRow("name outside 1252") << "name1252";
        QTest::newRow("empty symbol") << "nosymbol";
        QTest::newRow("duplicate symbol") << "duplicate";
        QTest::newRow("periodicity 4") << "periodicity";
        QTest::newRow("NaN close") << "nan";
        QTest::newRow("huge volume") << "huge";
        QTest::newRow("bad date") << "date";
        // Just past the dates the reader gives back, one by one and at once; the range's start.
        QTest::newRow("one day past the last date") << "date 29000101";
        QTest::newRow("one day past the last date, at once") << "dates 29000101";
        QTest::newRow("3577-12-31") << "date 35771231";
        QTest::newRow("one day before the first date") << "date 18991231";
    }
    void refusesWhatTheFormatCannotHold()
    {
        QFETCH(QString, what);
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        const auto before = snapshot(m_dir);
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        try {
            if (what == "symbol")
                w.CreateSecurity("ABCDEFGHIJKLMNO", "x", 1);
            else if (what == "name")
                w.CreateSecurity("B", std::string(46, 'n'), 1);
            else if (what == "name1252")
                w.CreateSecurity("B", "株式会社", 1);
            else if (what == "nosymbol")
                w.CreateSecurity("  ", "x", 1);
            else if (what == "duplicate")
                w.CreateSecurity("a", "x", 1);
            else if (what == "periodicity")
                w.CreateSecurity("B", "x", 4);
            else {
                w.OpenSecurityBySymbol("A");
                if (what == "nan")
                    w.AddRecord(20240102, 0, 1, 1, 1, std::numeric_limits<double>::quiet_NaN(), 1,
                                0);
                else if (what == "huge")
                    w.AddRecord(20240102, 0, 1, 1, 1, 1, 1e39, 0);
                else if (what.startsWith("date "))
                    w.AddRecord(what.mid(5).toInt(), 0, 1, 1, 1, 1, 1, 0);
                else if (what.startsWith("dates "))
                    w.AddRecords({{what.mid(6).toInt(), 0, 1, 1, 1, 1, 1, 0}});
                else
                    w.AddRecord(20241302, 0, 1, 1, 1, 1, 1, 0);
            }
            QFAIL("accepted");
        } catch (const StoreError& e) {
            QVERIFY(std::string(e.what()).size() > 10);
            if (what.startsWith("date") && what.size() > 5 && what.right(8) > "28991231")
                QVERIFY2(QString::fromUtf8(e.what()).endsWith(
                             what.right(8) + " cannot be stored: MetaStock files hold dates from "
                                             "1900-01-01 to 2899-12-31"),
                         e.what());
        }
        w.CloseFolder();
        QCOMPARE(snapshot(m_dir), before);
    }

    void fullSecurityRefusesARowMore()
    {
        MetaStockWriter w;
        w.CreateFolder(m_dir.toStdString());
        w.OpenFolder(m_dir.toStdString());
        w.CreateSecurity("BIG", "Big", 1);
        QDate d(1800 + 100, 1, 1);
        for (std::size_t i = 0; i < MaxRecordsPerFile; ++i, d = d.addDays(1))
            w.AddRecord(d.year() * 10000 + d.month() * 100 + d.day(), 0, 1, 1, 1, 1, 1, 0);
        QVERIFY_THROWS_EXCEPTION(
            StoreError,
            w.AddRecord(d.year() * 10000 + d.month() * 100 + d.day(), 0, 1, 1, 1, 1, 1, 0));
        w.AddRecord(19000101, 0, 9, 9, 9, 9, 9, 0); // replacing a stored day still works
        w.CloseSecurity();
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.OpenSecurityBySymbol("BIG");
        QCOMPARE(r.RecordCount(), int(MaxRecordsPerFile));
    }

    // The listing has every entry but "." and "..", sorted by upper-case name; a folder that
    // cannot be listed says why.
    void listingHoldsEntriesOrTheReason()
    {
        QDir().mkpath(m_dir + "/sub");
        writeBytes(m_dir + "/Master", "x");
        writeBytes(m_dir + "/f1.dat", "");
        const FolderListing listing = listFolder(m_dir.toStdString());
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"F1.DAT", "f1.dat"}, {"MASTER", "Master"}, {"SUB", "sub"}};
        QVERIFY(listing.names == expected);
        for (const auto& [path, reason] :
             {std::pair{m_dir + "/missing", "No such file or directory"},
              std::pair{m_dir + "/Master", "Not a directory"}}) {
            try {
                listFolder(path.toStdString());
                QFAIL("listed");
            } catch (const StoreError& e) {
                QCOMPARE(QString::fromStdString(e.what()),
                         path + ": cannot read folder (" + reason + ")");
            }
        }
    }

    // A folder's first searches scan its entries, later ones use maps: every search finds what
    // the reader's own scan finds (the exact trimmed text first, else ignoring letter case, the
    // first entry of a text), before and after the maps, after an entry is added and after a
    // rename.
    void searchesFindTheFirstMatch_data()
    {
        QTest::addColumn<QString>("query");
        for (const char* q : {"AB", "ab", "Ab", " cd ", "CD", "\xC3\x89X", "\xC3\xA9x", "Bank",
                              "BANK", "bank ", "none", "", "NEW", "renamed"})
            QTest::newRow(q) << QString::fromUtf8(q);
    }
    void searchesFindTheFirstMatch()
    {
        QFETCH(QString, query);
        QDir().mkpath(m_dir);
        FolderIndex index = FolderIndex::load(m_dir.toStdString());
        auto& entries = index.securities();
        const std::pair<const char*, const char*> made[] = {
            {"ab", "bank"}, {"AB", "Bank"}, {" CD", "BANK"}, {"cd ", "x"}, {"\xE9X", "\xC9x"}};
        for (const auto& [symbol, name] : made) {
            SecurityEntry& e = entries.emplace_back();
            e.symbol = symbol;
            e.name = name;
        }
        index.changed();
        const std::string q = query.toStdString();
        auto check = [&](const char* when) {
            for (int round = 0; round < 4; ++round) {
                QVERIFY2(index.findSymbol(q) == findBySymbol(entries, q), when);
                QVERIFY2(index.findName(q) == findByName(entries, q), when);
            }
        };
        check("as loaded");
        SecurityEntry& added = entries.emplace_back();
        added.symbol = "new";
        added.name = "BANK";
        index.added();
        check("after an entry was added");
        entries[1].symbol = "RENAMED";
        entries[0].name = "Renamed";
        index.changed();
        check("after a rename");
    }

    void namesInWindows1252()
    {
        makeSecurity(m_dir, "GLE.PA", "Société Générale €uro", {});
        const QByteArray master = fileBytes(m_dir + "/MASTER");
        QCOMPARE(master.mid(53 + 7, 16), QByteArray("Soci\xE9t\xE9 G\xE9n\xE9rale"));
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.NextSecurity();
        QCOMPARE(QString::fromStdString(r.SecurityName()), QStringLiteral("Société Générale €uro"));
        r.OpenSecurityByName("société générale €uro"); // letter case does not matter
    }

    void changeAndDeleteSecurity()
    {
        makeSecurity(m_dir, "A", "Alpha", {{20240101, 1, 1, 1, 1, 1}});
        makeSecurity(m_dir, "B", "Beta", {{20240101, 2, 2, 2, 2, 2}});
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.ChangeSecurity("A", "Alpha Renamed", "AA");
        QVERIFY_THROWS_EXCEPTION(StoreError, w.ChangeSecurity("AA", "x", "B"));
        QVERIFY_THROWS_EXCEPTION(StoreError, w.ChangeSecurity("ZZ", "x", "Y"));
        w.DeleteSecurity("B");
        QVERIFY_THROWS_EXCEPTION(StoreError, w.DeleteSecurity("B"));
        w.CloseFolder();
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        QCOMPARE(r.MoreSecurities(), 1);
        r.NextSecurity();
        QCOMPARE(r.SecuritySymbol(), std::string("AA"));
        QCOMPARE(r.SecurityName(), std::string("Alpha Renamed"));
        QCOMPARE(storedDates(m_dir, "AA"), QList<qint32>({20240101}));
        QVERIFY(!QFile::exists(m_dir + "/F2.DAT"));
    }

    // A write that fails part way (a full disk) leaves the folder as it was, without temp files.
    void failedWriteLeavesFolderIntact_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("data file") << "F1.DAT";
        QTest::newRow("MASTER") << "MASTER";
        QTest::newRow("EMASTER") << "EMASTER";
    }
    void failedWriteLeavesFolderIntact()
    {
        QFETCH(QString, failing);
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        const auto before = snapshot(m_dir);
        static QString target;
        static bool armed;
        target = failing;
        // The first write of that file fails half way, as on a disk that just filled up.
        setWriteFaultHook([](const std::filesystem::path& p, std::size_t) {
            if (!armed || QString::fromStdString(p.filename().string()) != target)
                return true;
            armed = false;
            return false;
        });
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.OpenSecurityBySymbol("A");
        w.AddRecord(20240102, 0, 2, 2, 2, 2, 2, 0);
        armed = true;
        QVERIFY_THROWS_EXCEPTION(StoreError, w.SaveSecurity());
        QVERIFY(!armed);
        QCOMPARE(snapshot(m_dir), before);
        armed = true;
        QVERIFY_THROWS_EXCEPTION(StoreError, w.CreateSecurity("B", "B", 1));
        QVERIFY(!armed);
        setWriteFaultHook(nullptr);
        QCOMPARE(snapshot(m_dir), before);
        // The writer goes on once the disk has room again.
        w.OpenSecurityBySymbol("A");
        w.AddRecord(20240102, 0, 2, 2, 2, 2, 2, 0);
        w.SaveSecurity();
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>({20240101, 20240102}));
    }

    // Index records of other writers keep their bytes when another security changes.
    void foreignRecordsSurviveARewrite()
    {
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        makeSecurity(m_dir, "B", "B", {{20240101, 1, 1, 1, 1, 1}});
        QByteArray master = fileBytes(m_dir + "/MASTER");
        // NUL padding, a vendor id in the header, an autorun flag, as other programs write them.
        master.replace(53 + 53 + 36, 14, QByteArray("B\0\0\0\0\0\0\0\0\0\0\0\0\0", 14));
        master.replace(49, 4, QByteArray("\x12\x34\x56\x78", 4));
        master[53 + 53 + 51] = '*';
        writeBytes(m_dir + "/MASTER", master);
        QByteArray em = fileBytes(m_dir + "/EMASTER");
        em.replace(53, 20, QByteArray("Vendor text\0", 12).leftJustified(20, '\0'));
        writeBytes(m_dir + "/EMASTER", em);

        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.OpenSecurityBySymbol("A");
        w.AddRecord(20240102, 0, 2, 2, 2, 2, 2, 0);
        w.CloseFolder();
        const QByteArray after = fileBytes(m_dir + "/MASTER");
        QCOMPARE(after.mid(106, 53), master.mid(106, 53));
        QCOMPARE(after.mid(49, 4), master.mid(49, 4));
        QCOMPARE(fileBytes(m_dir + "/EMASTER").mid(53, 20), em.mid(53, 20));
        QCOMPARE(mbfAt(after, 53 + 29), 1240102.0f);
    }

    void lowerCaseFolderKeepsItsStyle()
    {
        makeSecurity(m_dir, "A", "A", {});
        QFile::rename(m_dir + "/MASTER", m_dir + "/master");
        QFile::rename(m_dir + "/EMASTER", m_dir + "/emaster");
        QFile::rename(m_dir + "/F1.DAT", m_dir + "/f1.dat");
        MetaStockWriter w;
        w.OpenFolder(m_dir.toStdString());
        w.CreateSecurity("B", "B", 1);
        w.CloseFolder();
        QCOMPARE(QDir(m_dir).entryList(QDir::Files),
                 QStringList({"emaster", "f1.dat", "f2.dat", "master"}));
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        r.NextSecurity();
        QCOMPARE(r.SecurityFileName(), std::string("f1.dat"));
    }

    // Broken or foreign files: a clear error or the sound part, never a crash.
    void badInput_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("securities");
        QTest::addColumn<bool>("damaged"); // read only: every write refused
        // What MASTER lost, EMASTER still lists.
        QTest::newRow("empty MASTER") << "MASTER" << QByteArray() << 2 << true;
        QTest::newRow("short MASTER") << "MASTER" << QByteArray(20, 'x') << 2 << true;
        QTest::newRow("count beyond file") << "MASTER+count" << QByteArray() << 2 << true;
        QTest::newRow("junk records") << "MASTER+junk" << QByteArray() << 2 << true;
        QTest::newRow("broken XMASTER") << "XMASTER" << QByteArray("broken file\n") << 2 << false;
        QTest::newRow("XMASTER count huge") << "XMASTER+huge" << QByteArray() << 2 << true;
        QTest::newRow("EMASTER junk") << "EMASTER" << QByteArray(5000, '\xFF') << 2 << true;
    }
    void badInput()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, securities);
        QFETCH(bool, damaged);
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        makeSecurity(m_dir, "B", "B", {{20240101, 1, 1, 1, 1, 1}});
        QByteArray master = fileBytes(m_dir + "/MASTER");
        if (file == "MASTER+count") {
            master[0] = char(200);
            writeBytes(m_dir + "/MASTER", master);
        } else if (file == "MASTER+junk") {
            master[53 + 4] = char(99); // impossible field count
            master[53 + 3] = char(1);
            writeBytes(m_dir + "/MASTER", master);
        } else if (file == "XMASTER+huge") {
            QByteArray x(150, '\0');
            x.replace(0, 4, QByteArray::fromHex("5DFE584D"));
            x[10] = char(0xFF);
            x[11] = char(0xFF);
            writeBytes(m_dir + "/XMASTER", x + QByteArray(300, '\x01'));
        } else {
            writeBytes(m_dir + "/" + file, content);
        }
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        QCOMPARE(r.MoreSecurities(), securities);
        while (r.MoreSecurities() > 0)
            r.NextSecurity();
        QCOMPARE(!r.FolderDamage().empty(), damaged);
        QCOMPARE(!checkFolder(m_dir.toStdString()).empty(), damaged);
        // A damaged folder is not written: the next change is refused, naming the damage.
        const auto before = snapshot(m_dir);
        {
            MetaStockWriter w;
            try {
                w.OpenFolder(m_dir.toStdString());
                w.CreateSecurity("C", "C", 1);
                QVERIFY(!damaged);
            } catch (const FolderDamagedError& e) {
                QVERIFY(damaged);
                QVERIFY2(QString::fromUtf8(e.what()).contains("MASTER"), e.what());
            }
        }
        if (damaged)
            QCOMPARE(snapshot(m_dir), before);
    }

    // A row whose date does not decode is reported, and its security is not written back.
    void undecodableRowIsNotRewritten()
    {
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}, {20240102, 1, 1, 1, 1, 1}});
        QByteArray dat = fileBytes(m_dir + "/F1.DAT");
        dat.replace(2 * 28, 4, QByteArray::fromHex("00000080")); // 0.5: no date
        writeBytes(m_dir + "/F1.DAT", dat);
        const auto before = snapshot(m_dir);
        const std::vector<std::string> damage = checkFolder(m_dir.toStdString());
        QCOMPARE(damage.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(damage[0]).startsWith("F1.DAT: record 2 has no date"),
                 damage[0].c_str());
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            QVERIFY_THROWS_EXCEPTION(SecurityDamagedError, w.OpenSecurityBySymbol("A"));
            QVERIFY_THROWS_EXCEPTION(StoreError, w.AddRecord(20240103, 0, 1, 1, 1, 1, 1, 0));
            w.CloseFolder();
        }
        QCOMPARE(snapshot(m_dir), before);
    }

    // One writer per folder: a second one (here in the same process) is told who holds it.
    void secondWriterIsRefused()
    {
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        const auto wait = lockWait();
        setLockWait(std::chrono::milliseconds(0));
        {
            MetaStockWriter first;
            first.OpenFolder(m_dir.toStdString());
            MetaStockWriter second;
            try {
                second.OpenFolder(m_dir.toStdString());
                QFAIL("two writers");
            } catch (const FolderBusyError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).endsWith(
                             QStringLiteral("in use by another Tarnwick, process %1")
                                 .arg(QCoreApplication::applicationPid())),
                         e.what());
            }
            first.CloseFolder();
            second.OpenFolder(m_dir.toStdString());
            second.OpenSecurityBySymbol("A");
            second.AddRecord(20240102, 0, 2, 2, 2, 2, 2, 0);
            second.CloseFolder();
        }
        setLockWait(wait);
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>({20240101, 20240102}));
        QVERIFY(!QFile::exists(m_dir + "/.tarnwick-lock"));
        QVERIFY(!QFile::exists(m_dir + "/.tarnwick-journal"));
    }

    // The lock excludes even within one process, through its whole hand-over: the holder
    // removes the file and lets go while others open, lock and check it. Never two inside.
    void lockExcludesThroughHandOvers()
    {
        QVERIFY(QDir().mkpath(m_dir));
        const std::string dir = m_dir.toStdString();
        std::atomic<int> inside{0}, together{0}, entries{0};
        auto work = [&] {
            for (int i = 0; i < 2500; ++i) {
                std::optional<FolderLock> lock;
                while (!(lock = FolderLock::tryAcquire(dir)))
                    std::this_thread::yield();
                if (inside.fetch_add(1) != 0)
                    ++together;
                ++entries;
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(work);
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(entries.load(), 10000);
        QCOMPARE(together.load(), 0);
        QVERIFY(!QFile::exists(m_dir + "/.tarnwick-lock"));
    }

    // Temporary files of a writer that stopped half way go at the next open, and only they:
    // names that end in the store's suffix (a link goes, not what it points to), not while a
    // live writer holds the folder.
    void strayTemporaryFiles()
    {
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}});
        const QString victim = m_tmp.filePath("victim-of-a-temporary.txt");
        writeBytes(victim, "not the store's\n");
        const QStringList removed{"F1.DAT.4242-1.tarnwick-tmp", "MASTER.tarnwick-tmp",
                                  "notes.tarnwick-tmp", "link.tarnwick-tmp"};
        const QStringList kept{".tarnwick-tmp",       "F1.DAT.tarnwick-tmp.bak",
                               "F1.DAT.TARNWICK-TMP", "F1.DAT.tarnwick-tm",
                               "F1.DAT.tarnwick_tmp", "F1.DAT.4242-1.tarnwick-tmp~",
                               "folder.tarnwick-tmp"};
        auto plant = [&] {
            for (const QString& name : removed + kept) {
                const QString path = m_dir + u'/' + name;
                if (name.startsWith(u"link"))
                    QVERIFY(QFile::link(victim, path));
                else if (name.startsWith(u"folder"))
                    QVERIFY(QDir().mkpath(path));
                else
                    writeBytes(path, "left half written");
            }
        };
        auto present = [&](const QStringList& names) {
            QStringList out;
            for (const QString& name : names)
                if (QFileInfo(m_dir + u'/' + name).exists() ||
                    QFileInfo(m_dir + u'/' + name).isSymLink())
                    out << name;
            return out;
        };
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            plant();
            MetaStockReader r;
            r.OpenDirectory(m_dir.toStdString());
            QCOMPARE(r.MoreSecurities(), 1);
            QCOMPARE(present(removed), removed); // the writer may be about to rename them
            w.CloseFolder();
        }
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        QCOMPARE(r.MoreSecurities(), 1);
        QVERIFY(r.FolderDamage().empty());
        QCOMPARE(present(removed), QStringList());
        QCOMPARE(present(kept).join(u' '), kept.join(u' '));
        QCOMPARE(fileBytes(victim), QByteArray("not the store's\n"));
    }

    // A wait below zero is no wait.
    void lockWaitIsNeverNegative()
    {
        const auto wait = lockWait();
        setLockWait(std::chrono::milliseconds(-1));
        QCOMPARE(lockWait().count(), 0);
        setLockWait(std::chrono::milliseconds(1));
        QCOMPARE(lockWait().count(), 1);
        setLockWait(wait);
    }

    // A download's few new days cost their bytes, not the file's: rows are appended in place and
    // only the security's own index records change.
    void appendWritesOnlyWhatIsNew()
    {
        QList<Row> rows;
        for (int i = 0; i < 2000; ++i)
            rows.append({qint32(QDate(2000, 1, 1).addDays(i).toString("yyyyMMdd").toInt()), 1, 2,
                         0.5, 1.5, double(i)});
        makeSecurity(m_dir, "B", "B", {{20240101, 1, 1, 1, 1, 1}});
        makeSecurity(m_dir, "A", "A", rows);
        const auto before = snapshot(m_dir);
        const std::uint64_t written = sys::stats().bytesWritten;
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.OpenSecurityBySymbol("A");
            for (int i = 0; i < 14; ++i)
                w.AddRecord(20240102 + i, 0, 3, 3, 3, 3, 3, 0);
        }
        QVERIFY(sys::stats().bytesWritten - written <
                32); // dropped unsaved: only the lock's process id
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.OpenSecurityBySymbol("A");
            for (int i = 0; i < 14; ++i)
                w.AddRecord(20240102 + i, 0, 3, 3, 3, 3, 3, 0);
            w.CloseFolder();
        }
        const std::uint64_t newBytes = 14 * 28;
        QVERIFY2(sys::stats().bytesWritten - written <= newBytes + 8192,
                 qPrintable(QString::number(sys::stats().bytesWritten - written)));
        const auto after = snapshot(m_dir);
        QCOMPARE(after.keys(), before.keys());
        // The old rows keep their bytes; only the count in the header moved.
        const QByteArray oldData = before["F2.DAT"], newData = after["F2.DAT"];
        QCOMPARE(newData.size(), oldData.size() + int(newBytes));
        QCOMPARE(newData.mid(4, oldData.size() - 4), oldData.mid(4));
        // B's index records are untouched.
        QCOMPARE(after["MASTER"].mid(53, 53), before["MASTER"].mid(53, 53));
        QCOMPARE(after["EMASTER"].mid(192, 192), before["EMASTER"].mid(192, 192));
        QCOMPARE(storedDates(m_dir, "A").size(), 2014);
    }

    void missingOrShortDataFile()
    {
        makeSecurity(m_dir, "A", "A", {{20240101, 1, 1, 1, 1, 1}, {20240102, 1, 1, 1, 1, 1}});
        // A count larger than the file: the rows it holds.
        QByteArray dat = fileBytes(m_dir + "/F1.DAT");
        dat[2] = char(0xFF);
        writeBytes(m_dir + "/F1.DAT", dat);
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>({20240101, 20240102}));
        // Longer than its count: the count holds.
        dat[2] = 2;
        writeBytes(m_dir + "/F1.DAT", dat + QByteArray(100, '\x55'));
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>({20240101}));
        QFile::remove(m_dir + "/F1.DAT");
        MetaStockReader r;
        r.OpenDirectory(m_dir.toStdString());
        try {
            r.OpenSecurityBySymbol("A");
            QFAIL("opened");
        } catch (const StoreError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains("F1.DAT"));
        }
        QVERIFY_THROWS_EXCEPTION(StoreError, r.OpenSecurityBySymbol("NOPE"));
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 MetaStockReader().OpenDirectory((m_dir + "/none").toStdString()));
    }

    // A data file by its size and header, on both sides of every rule: a row too few or too
    // many, a header record cut by a byte, trailing bytes that are no row, things that are no file.
    void dataFileBoundaries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("damage"); // "" sound
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("bitset");
        const QByteArray header = dataFile(0, 0);
        QTest::newRow("header only") << "bytes" << header << "" << 0 << 0x7F;
        QTest::newRow("header only, last record 0")
            << "bytes" << dataFile(-1, 0) << "" << 0 << 0x7F;
        QTest::newRow("header record a byte short")
            << "bytes" << header.left(27) << "F9.DAT: file is truncated (27 bytes)" << 0 << 0x7F;
        QTest::newRow("four bytes")
            << "bytes" << header.left(4) << "F9.DAT: file is truncated (4 bytes)" << 0 << 0x7F;
        QTest::newRow("three bytes")
            << "bytes" << header.left(3) << "F9.DAT: file is truncated (3 bytes)" << -1 << 0x7F;
        QTest::newRow("empty") << "bytes" << QByteArray() << "F9.DAT: file is truncated (0 bytes)"
                               << -1 << 0x7F;
        QTest::newRow("one row") << "bytes" << dataFile(1, 1) << "" << 1 << 0x7F;
        QTest::newRow("one row, a byte short")
            << "bytes" << dataFile(1, 1).chopped(1)
            << "F9.DAT: header counts 1 records, the file holds 0" << 0 << 0x7F;
        QTest::newRow("two counted, one held")
            << "bytes" << dataFile(2, 1) << "F9.DAT: header counts 2 records, the file holds 1" << 1
            << 0x7F;
        QTest::newRow("trailing bytes under a row")
            << "bytes" << dataFile(1, 1, 27) << "" << 1 << 0x7F;
        QTest::newRow("a row after the count, in date order")
            << "bytes" << dataFile(1, 2)
            << "F9.DAT: header counts 1 records, the file holds 2 in date order" << 1 << 0x7F;
        QTest::newRow("a row after the count, dated before")
            << "bytes" << dataFile(1, 2, 0, true) << "" << 1 << 0x7F;
        QTest::newRow("none counted, a row in date order after")
            << "bytes" << dataFile(0, 1)
            << "F9.DAT: header counts 0 records, the file holds 1 in date order" << 0 << 0x7F;
        QTest::newRow("the most rows a file counts")
            << "bytes" << dataFile(65534, 65534) << "" << 65534 << 0x7F;
        QTest::newRow("the most rows, a byte short")
            << "bytes" << dataFile(65534, 65534).chopped(1)
            << "F9.DAT: header counts 65534 records, the file holds 65533" << 65533 << 0x7F;
        QTest::newRow("missing") << "missing" << QByteArray() << "F9.DAT: missing" << -1 << 0x7F;
        QTest::newRow("link to nothing")
            << "link to nothing" << QByteArray() << "F9.DAT: a link to a file that does not exist"
            << -1 << 0x7F;
        QTest::newRow("link to a sound file")
            << "link to a sound file" << dataFile(1, 1) << "" << 1 << 0x7F;
        QTest::newRow("folder") << "folder" << QByteArray() << "F9.DAT: not a regular file" << -1
                                << 0x7F;
        QTest::newRow("fifo") << "fifo" << QByteArray() << "F9.DAT: not a regular file" << -1
                              << 0x7F;
        // Intraday rows go on within a day: a cut count shows by the time.
        QTest::newRow("intraday, a minute after the count")
            << "bytes" << dataFile(1, 2, 0, false, true)
            << "F9.DAT: header counts 1 records, the file holds 2 in date order" << 1 << 0xBF;
        QTest::newRow("intraday, a minute before the count")
            << "bytes" << dataFile(1, 2, 0, true, true) << "" << 1 << 0xBF;
        QTest::newRow("daily, the same day after the count")
            << "bytes" << dataFile(1, 2, 0, false, true) << "" << 1 << 0x7F;
    }
    void dataFileBoundaries()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, damage);
        QFETCH(int, records);
        QFETCH(int, bitset);
        QVERIFY(QDir().mkpath(m_dir));
        const QString path = m_dir + "/F9.DAT";
        QVERIFY(plantDataFile(path, kind, bytes));
        const DataFileCheck check = checkDataFile(path.toStdString(), 7, std::uint8_t(bitset));
        QCOMPARE(QString::fromStdString(check.damage), damage);
        QCOMPARE(check.records, records);
        QCOMPARE(dataFileRecordCount(path.toStdString(), 7), records);
    }

    // A damaged data file keeps its own security from every write, its files untouched; the
    // folder's other securities are written and new ones created as ever. Just across each rule
    // the security is written again.
    void damagedSecurityIsRefusedAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes"); // B's data file
        QTest::addColumn<QString>("damage");   // what check says of F2.DAT, "" sound
        const QByteArray two = dataFile(2, 2);
        QTest::newRow("missing") << "missing" << QByteArray() << "F2.DAT: missing";
        QTest::newRow("missing, lookalikes beside it")
            << "lookalikes" << QByteArray() << "F2.DAT: missing";
        QTest::newRow("empty") << "bytes" << QByteArray() << "F2.DAT: file is truncated (0 bytes)";
        QTest::newRow("a byte short")
            << "bytes" << two.chopped(1) << "F2.DAT: header counts 2 records, the file holds 1";
        QTest::newRow("counts a row more")
            << "bytes" << dataFile(3, 2) << "F2.DAT: header counts 3 records, the file holds 2";
        QTest::newRow("count cut by a row")
            << "bytes" << dataFile(1, 2)
            << "F2.DAT: header counts 1 records, the file holds 2 in date order";
        QByteArray noDate = two;
        noDate.replace(2 * 28, 4, QByteArray::fromHex("00000080")); // 0.5: no date
        QTest::newRow("a row without a date")
            << "bytes" << noDate << "F2.DAT: record 2 has no date (19000000)";
        QTest::newRow("fifo") << "fifo" << QByteArray() << "F2.DAT: not a regular file";
        QTest::newRow("folder") << "folder" << QByteArray() << "F2.DAT: not a regular file";
        QTest::newRow("link to nothing")
            << "link to nothing" << QByteArray() << "F2.DAT: a link to a file that does not exist";
        // The sound sides.
        QTest::newRow("as written") << "bytes" << two << "";
        QTest::newRow("trailing bytes under a row") << "bytes" << two + QByteArray(27, 'x') << "";
        QTest::newRow("a row after the count, dated before")
            << "bytes" << dataFile(1, 2, 0, true) << "";
    }
    void damagedSecurityIsRefusedAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, damage);
        makeSecurity(m_dir, "A", "Alpha", {{20240101, 1, 1, 1, 1, 1}});
        makeSecurity(m_dir, "B", "Beta", {{20240101, 2, 2, 2, 2, 2}, {20240102, 2, 2, 2, 2, 2}});
        const QString data = m_dir + "/F2.DAT";
        if (kind == u"lookalikes") {
            QVERIFY(QFile::rename(data, m_dir + "/F02.DAT"));
            QVERIFY(QFile::copy(m_dir + "/F02.DAT", m_dir + "/F2.DAT.bak"));
            QVERIFY(QFile::copy(m_dir + "/F02.DAT", m_dir + "/F2.DA"));
        } else {
            QVERIFY(plantDataFile(data, kind, bytes));
        }
        const bool damaged = !damage.isEmpty();

        const FolderCheck found = examineFolder(m_dir.toStdString());
        QVERIFY(found.hasIndexFiles);
        QVERIFY(found.index.empty());
        QCOMPARE(found.securities.size(), std::size_t(damaged ? 1 : 0));
        if (damaged) {
            QCOMPARE(QString::fromStdString(found.securities[0].security), "B (F2.DAT)");
            QCOMPARE(QString::fromStdString(found.securities[0].damage), damage);
        }

        auto refusedB = [&](const std::function<void(MetaStockWriter&)>& change) {
            MetaStockWriter w;
            try {
                w.OpenFolder(m_dir.toStdString());
                change(w);
                w.CloseFolder();
                return QString();
            } catch (const SecurityDamagedError& e) {
                return QString::fromUtf8(e.what());
            } catch (const StoreError& e) {
                return "another refusal: " + QString::fromUtf8(e.what());
            }
        };
        const auto before = snapshot(m_dir);
        const QString expected = m_dir + ": B (F2.DAT) is damaged, nothing was written: " + damage;
        const QString appended = refusedB([](MetaStockWriter& w) {
            w.OpenSecurityBySymbol("B");
            w.AddRecord(20240103, 0, 3, 3, 3, 3, 3, 0);
        });
        if (damaged) {
            QCOMPARE(appended, expected);
            QCOMPARE(refusedB([](MetaStockWriter& w) { w.ChangeSecurity("B", "Renamed", "BB"); }),
                     expected);
            QCOMPARE(refusedB([](MetaStockWriter& w) { w.DeleteSecurity("B"); }), expected);
            QCOMPARE(snapshot(m_dir), before);
        } else {
            QVERIFY2(appended.isEmpty(), qPrintable(appended));
            QCOMPARE(storedDates(m_dir, "B").last(), 20240103);
        }

        // The others: A takes a day, a new security gets the next free number, B's file stays.
        try {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.OpenSecurityBySymbol("A");
            w.AddRecord(20240102, 0, 1, 1, 1, 1, 1, 0);
            w.CreateSecurity("C", "Gamma", 1);
            w.AddRecord(20240105, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        } catch (const StoreError& e) {
            QFAIL(e.what());
        }
        QCOMPARE(storedDates(m_dir, "A"), QList<qint32>({20240101, 20240102}));
        QCOMPARE(storedDates(m_dir, "C"), QList<qint32>({20240105}));
        QVERIFY(QFile::exists(m_dir + "/F3.DAT"));
        if (damaged)
            QCOMPARE(snapshot(m_dir).value("F2.DAT"), before.value("F2.DAT"));
        QCOMPARE(checkFolder(m_dir.toStdString()).size(), std::size_t(damaged ? 1 : 0));
    }

    // Files the index does not name are no damage and never taken over: a new security gets a
    // number no file of the folder has.
    void strayFilesAreLeftAlone()
    {
        makeSecurity(m_dir, "A", "Alpha", {{20240101, 1, 1, 1, 1, 1}});
        writeBytes(m_dir + "/F2.DAT", "not ours");
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir + "/F3.DAT").constData(), 0644), 0);
        QVERIFY(QFile::link(m_dir + "/nowhere", m_dir + "/f4.dat"));
        writeBytes(m_dir + "/.MASTER", "hidden");
        QVERIFY(checkFolder(m_dir.toStdString()).empty());
        const auto before = snapshot(m_dir);
        {
            MetaStockWriter w;
            w.OpenFolder(m_dir.toStdString());
            w.CreateSecurity("B", "Beta", 1);
            w.AddRecord(20240101, 0, 1, 1, 1, 1, 1, 0);
            w.CloseFolder();
        }
        const auto after = snapshot(m_dir);
        for (const char* name : {"F2.DAT", "F3.DAT", "f4.dat", ".MASTER"})
            QCOMPARE(after.value(name), before.value(name));
        QVERIFY(after.contains("F5.DAT"));
        QCOMPARE(storedDates(m_dir, "B"), QList<qint32>({20240101}));
        QVERIFY(checkFolder(m_dir.toStdString()).empty());
    }

    // A folder is a MetaStock folder by its index files alone: hidden or lookalike names are not.
    void indexFilesMakeTheFolder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("metastock");
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("only hidden files")
            << QStringList{".MASTER", ".tarnwick-lock", ".EMASTER"} << false;
        QTest::newRow("lookalikes")
            << QStringList{"MASTER.bak", "XMASTERS", "EMASTE", "F1.DAT"} << false;
        QTest::newRow("an empty MASTER") << QStringList{"MASTER"} << true;
        QTest::newRow("a lower-case emaster") << QStringList{"emaster"} << true;
        QTest::newRow("a broken XMASTER") << QStringList{"XMASTER"} << true;
    }
    void indexFilesMakeTheFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, metastock);
        QVERIFY(QDir().mkpath(m_dir));
        for (const QString& f : files)
            writeBytes(m_dir + u'/' + f, {});
        QCOMPARE(examineFolder(m_dir.toStdString()).hasIndexFiles, metastock);
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"

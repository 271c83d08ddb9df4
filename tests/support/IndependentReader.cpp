// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndependentReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

quint16 u16(const QByteArray& b, int at)
{
    if (at + 2 > b.size())
        return 0;
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

quint32 u32(const QByteArray& b, int at)
{
    if (at + 4 > b.size())
        return 0;
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

float ieee(const QByteArray& b, int at)
{
    const quint32 bits = u32(b, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Microsoft Binary Format single: exponent in byte 3, sign in bit 7 of byte 2.
float mbf(const char* p)
{
    const quint8 e = quint8(p[3]);
    if (e <= 2)
        return 0; // 0, and the values below the IEEE range some writers use for zero
    const quint32 bits = quint32(quint8(p[2]) & 0x80) << 24 | quint32(e - 2) << 23 |
                         quint32(quint8(p[2]) & 0x7F) << 16 | quint32(quint8(p[1])) << 8 |
                         quint8(p[0]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float mbf(const QByteArray& b, int at)
{
    return at + 4 <= b.size() ? mbf(b.constData() + at) : 0.f;
}

// Date numbers in floats are (year - 1900) * 10000 + month * 100 + day.
qint32 floatDate(float f)
{
    return f > 0 ? qint32(f) + 19000000 : 0;
}

int bitsetOf(int fields, char periodicity)
{
    if (periodicity == 'I')
        return fields == 8 ? 0xFF : fields == 7 ? 0xBF : 0;
    return fields == 5 ? 0x1F : fields == 6 ? 0x3F : fields == 7 ? 0x7F : 0;
}

const char16_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

struct Listing
{
    QHash<QString, QString> byUpper; // upper-case name -> name on disk
    QString find(const QString& name) const { return byUpper.value(name.toUpper()); }
};

Listing list(const QString& dir)
{
    Listing l;
    for (const QString& n :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        l.byUpper.insert(n.toUpper(), n);
    return l;
}

// Reads a regular file only (never a FIFO, device or folder). Empty and false when it is not one.
bool readRegular(const QString& path, QByteArray& into, QString* why = nullptr)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (why)
            *why = QStringLiteral("missing");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (why)
            *why = S_ISLNK(st.st_mode) ? QStringLiteral("a symbolic link")
                                       : QStringLiteral("not a regular file");
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = f.errorString();
        return false;
    }
    into = f.readAll();
    return true;
}

QString iso(qint32 d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d / 10000, 4, 10, QLatin1Char('0'))
        .arg(d / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(d % 100, 2, 10, QLatin1Char('0'));
}

void readData(const QString& dir, const Listing& files, IndependentReader::Security& s, bool rows,
              IndependentReader::Folder& out)
{
    const QString expected =
        QStringLiteral("F%1.%2").arg(s.fileNumber).arg(s.fileNumber > 255 ? "MWD" : "DAT");
    const QString onDisk = files.find(expected);
    s.fileName = onDisk.isEmpty() ? expected : onDisk;
    const QString who = QStringLiteral("%1 (%2)").arg(s.fileName, s.symbol);
    QByteArray b;
    QString why;
    if (onDisk.isEmpty() || !readRegular(QDir(dir).filePath(onDisk), b, &why)) {
        out.problems << QStringLiteral("%1: data file %2")
                            .arg(who, onDisk.isEmpty() ? QStringLiteral("missing") : why);
        return;
    }
    const int length = 4 * s.fields;
    if (s.fields < 5 || s.fields > 8) {
        out.problems << QStringLiteral("%1: %2 fields").arg(who).arg(s.fields);
        return;
    }
    if (b.size() < length) {
        out.problems << QStringLiteral("%1: no header record (%2 bytes)").arg(who).arg(b.size());
        return;
    }
    const int last = u16(b, 2);
    s.headerRows = std::max(0, last - 1);
    if (last < 1)
        out.problems << QStringLiteral("%1: header record count %2").arg(who).arg(last);
    const qint64 held = b.size() / length - 1;
    if (held < s.headerRows)
        out.problems << QStringLiteral("%1: header counts %2 rows, the file holds %3")
                            .arg(who)
                            .arg(s.headerRows)
                            .arg(held);
    else if (held > s.headerRows)
        out.notes << QStringLiteral("%1: %2 rows past the header's count")
                         .arg(who)
                         .arg(held - s.headerRows);
    const int n = int(std::min<qint64>(held, s.headerRows));
    const bool intraday = s.periodicity == 'I';
    qint32 previous = 0;
    bool ordered = true;
    qint32 first = 0, lastDate = 0;
    for (int i = 1; i <= n; ++i) {
        const char* p = b.constData() + i * length;
        float v[8] = {};
        for (int k = 0; k < s.fields; ++k)
            v[k] = mbf(p + 4 * k);
        IndependentReader::Row r;
        r.date = floatDate(v[0]);
        int k = 1;
        if (intraday)
            r.time = qint32(v[k++]);
        if (s.fields >= 6)
            r.open = v[k++];
        r.high = v[k++];
        r.low = v[k++];
        r.close = v[k++];
        r.volume = v[k++];
        if (k < s.fields)
            r.openInterest = v[k++];
        const qint32 key = r.date; // intraday rows share a date
        if (i > 1 && (key < previous || (!intraday && key == previous)))
            ordered = false;
        previous = key;
        if (i == 1)
            first = r.date;
        lastDate = r.date;
        if (rows)
            s.rows.append(r);
    }
    if (!ordered)
        out.notes << QStringLiteral("%1: rows out of date order").arg(who); // real folders do it
    if (n > 0 && (first != s.firstDate || lastDate != s.lastDate))
        out.notes << QStringLiteral("%1: index dates %2..%3, data %4..%5")
                         .arg(who, iso(s.firstDate), iso(s.lastDate), iso(first), iso(lastDate));
}

} // namespace

QString IndependentReader::text(const QByteArray& bytes)
{
    QString s;
    for (char c : bytes) {
        const quint8 u = quint8(c);
        if (u == 0)
            break;
        s += u >= 0x80 && u < 0xA0 ? QChar(kCp1252[u - 0x80]) : QChar(u);
    }
    return s.trimmed();
}

const IndependentReader::Security* IndependentReader::Folder::find(const QString& symbol) const
{
    for (const Security& s : securities)
        if (s.symbol == symbol)
            return &s;
    return nullptr;
}

IndependentReader::Folder IndependentReader::read(const QString& dir, bool rows)
{
    Folder out;
    const Listing files = list(dir);
    auto index = [&](const char* name, QByteArray& bytes) {
        const QString onDisk = files.find(QString::fromLatin1(name));
        if (onDisk.isEmpty())
            return false;
        QString why;
        if (!readRegular(QDir(dir).filePath(onDisk), bytes, &why)) {
            out.problems << QStringLiteral("%1: %2").arg(onDisk, why);
            return false;
        }
        return true;
    };
    QByteArray master, emaster, xmaster;
    const bool hasMaster = index("MASTER", master);
    const bool hasEmaster = index("EMASTER", emaster);
    const bool hasXmaster = index("XMASTER", xmaster);
    if (!hasMaster && !hasXmaster && out.problems.isEmpty()) {
        out.problems << QStringLiteral("no MASTER or XMASTER");
        return out;
    }

    // MASTER, with EMASTER's long names where the two agree.
    int masterCount = 0, masterHeld = 0;
    if (hasMaster) {
        if (master.size() < 53) {
            out.problems << QStringLiteral("MASTER: %1 bytes, no header").arg(master.size());
        } else {
            masterCount = quint8(master[0]);
            masterHeld = int(master.size() / 53) - 1;
            if (masterHeld < masterCount)
                out.problems
                    << QStringLiteral("MASTER: header lists %1 securities, the file holds %2%3")
                           .arg(masterCount)
                           .arg(masterHeld)
                           .arg(master.size() % 53
                                    ? QStringLiteral(" and %1 bytes").arg(master.size() % 53)
                                    : QString());
        }
    }
    int emasterCount = 0, emasterHeld = 0;
    if (hasEmaster) {
        if (emaster.size() < 192) {
            out.problems << QStringLiteral("EMASTER: %1 bytes, no header").arg(emaster.size());
        } else {
            emasterCount = quint8(emaster[0]);
            emasterHeld = int(emaster.size() / 192) - 1;
            if (emasterHeld < emasterCount)
                out.problems << QStringLiteral(
                                    "EMASTER: header lists %1 securities, the file holds %2")
                                    .arg(emasterCount)
                                    .arg(emasterHeld);
        }
        if (hasMaster && emasterCount != masterCount)
            out.problems << QStringLiteral("MASTER lists %1 securities, EMASTER %2")
                                .arg(masterCount)
                                .arg(emasterCount);
    }
    const int masterN = std::min(masterCount, masterHeld);
    const int emasterN = std::min(emasterCount, emasterHeld);
    QSet<int> numbers;
    int disagreements = 0; // one line for a stale EMASTER, not one a record
    auto emasterRecord = [&](int i) { return emaster.mid(i * 192, 192); };
    for (int i = 1; i <= masterN; ++i) {
        const QByteArray r = master.mid(i * 53, 53);
        Security s;
        s.fileNumber = quint8(r[0]);
        s.fields = quint8(r[4]);
        s.name = text(r.mid(7, 16));
        s.firstDate = floatDate(mbf(r, 25));
        s.lastDate = floatDate(mbf(r, 29));
        s.periodicity = r[33];
        s.interval = u16(r, 34);
        s.symbol = text(r.mid(36, 14));
        s.bitset = bitsetOf(s.fields, s.periodicity);
        s.recordNumber = i;
        if (i <= emasterN) {
            const QByteArray e = emasterRecord(i);
            const QString eSymbol = text(e.mid(11, 14));
            if (quint8(e[2]) != s.fileNumber || eSymbol != s.symbol) {
                if (disagreements++ == 0)
                    out.problems << QStringLiteral("MASTER record %1 is F%2 %3, EMASTER's F%4 %5")
                                        .arg(i)
                                        .arg(s.fileNumber)
                                        .arg(s.symbol)
                                        .arg(quint8(e[2]))
                                        .arg(eSymbol);
            } else {
                const QString longName = text(e.mid(139, 46));
                if (!longName.isEmpty()) {
                    s.name = longName;
                    s.kind = 'E';
                }
                if (quint8(e[6]) != s.fields)
                    out.problems << QStringLiteral("F%1: MASTER has %2 fields, EMASTER %3")
                                        .arg(s.fileNumber)
                                        .arg(s.fields)
                                        .arg(quint8(e[6]));
            }
        }
        if (s.fileNumber < 1 || s.fileNumber > 255)
            out.problems
                << QStringLiteral("MASTER record %1: file number %2").arg(i).arg(s.fileNumber);
        if (numbers.contains(s.fileNumber))
            out.problems << QStringLiteral("F%1 is named by two index records").arg(s.fileNumber);
        numbers.insert(s.fileNumber);
        out.securities.append(s);
    }
    // A MASTER cut short: EMASTER still names the rest.
    if (masterHeld < masterCount || !hasMaster) {
        for (int i = 1; i <= emasterN; ++i) {
            const QByteArray e = emasterRecord(i);
            const int number = quint8(e[2]);
            if (numbers.contains(number))
                continue;
            Security s;
            s.fileNumber = number;
            s.fields = quint8(e[6]);
            s.symbol = text(e.mid(11, 14));
            s.name = text(e.mid(139, 46));
            if (s.name.isEmpty())
                s.name = text(e.mid(32, 16));
            s.periodicity = e[60];
            s.interval = u16(e, 62);
            s.firstDate = floatDate(ieee(e, 64));
            s.lastDate = floatDate(ieee(e, 72));
            s.bitset = bitsetOf(s.fields, s.periodicity);
            s.kind = 'E';
            s.recordNumber = i;
            numbers.insert(number);
            out.securities.append(s);
        }
    }

    if (hasXmaster) {
        static const char magic[4] = {'\x5D', '\xFE', '\x58', '\x4D'};
        if (xmaster.size() < 150 || std::memcmp(xmaster.constData(), magic, 4) != 0) {
            out.problems
                << QStringLiteral("XMASTER: not an XMASTER file (%1 bytes)").arg(xmaster.size());
        } else {
            const int count = u16(xmaster, 10);
            const int held = int(xmaster.size() / 150) - 1;
            if (held < count)
                out.problems << QStringLiteral(
                                    "XMASTER: header lists %1 securities, the file holds %2")
                                    .arg(count)
                                    .arg(held);
            if (u16(xmaster, 14) != count)
                out.problems << QStringLiteral("XMASTER: header counts %1 and %2")
                                    .arg(count)
                                    .arg(u16(xmaster, 14));
            int highest = 0;
            for (int i = 1; i <= std::min(count, held); ++i) {
                const QByteArray r = xmaster.mid(i * 150, 150);
                Security s;
                s.symbol = text(r.mid(1, 15));
                s.name = text(r.mid(16, 46));
                s.periodicity = r[62];
                s.interval = u16(r, 63);
                s.fileNumber = u16(r, 65);
                s.bitset = quint8(r[70]);
                s.fields = 0;
                for (int bit = 0; bit < 8; ++bit)
                    s.fields += (s.bitset >> bit) & 1;
                s.firstDate = qint32(u32(r, 108));
                s.lastDate = qint32(u32(r, 116));
                s.kind = 'X';
                s.recordNumber = i;
                if (s.fileNumber < 256)
                    out.problems << QStringLiteral("XMASTER record %1: file number %2")
                                        .arg(i)
                                        .arg(s.fileNumber);
                if (numbers.contains(s.fileNumber))
                    out.problems
                        << QStringLiteral("F%1 is named by two index records").arg(s.fileNumber);
                numbers.insert(s.fileNumber);
                highest = std::max(highest, s.fileNumber);
                out.securities.append(s);
            }
            if (count > 0 && u16(xmaster, 18) <= highest)
                out.problems << QStringLiteral("XMASTER: next free file number %1, F%2 is in use")
                                    .arg(u16(xmaster, 18))
                                    .arg(highest);
        }
    }

    for (Security& s : out.securities)
        readData(dir, files, s, rows, out);
    return out;
}

QStringList IndependentReader::dataLines(const Security& s)
{
    QStringList lines;
    lines.reserve(s.rows.size());
    // printf rounds exact halves to even, as the reference decodes do.
    auto n = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.5f", v);
        return QString::fromLatin1(buffer);
    };
    for (const Row& r : s.rows)
        lines << QStringLiteral("%1,%2:%3:%4,%5,%6,%7,%8,%9,%10")
                     .arg(iso(r.date))
                     .arg(r.time / 10000, 2, 10, QLatin1Char('0'))
                     .arg(r.time / 100 % 100, 2, 10, QLatin1Char('0'))
                     .arg(r.time % 100, 2, 10, QLatin1Char('0'))
                     .arg(n(r.open), n(r.high), n(r.low), n(r.close), n(r.volume),
                          n(r.openInterest));
    return lines;
}

QMap<QString, QByteArray> folderSnapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
        const QString path = QDir(dir).filePath(name);
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QByteArray bytes;
        if (S_ISREG(st.st_mode))
            readRegular(path, bytes);
        else if (S_ISLNK(st.st_mode))
            bytes = "<symlink " + QFile::encodeName(QFileInfo(path).symLinkTarget()) + '>';
        else if (S_ISFIFO(st.st_mode))
            bytes = "<fifo>";
        else if (S_ISDIR(st.st_mode))
            bytes = "<folder>";
        else
            bytes = "<special>";
        out.insert(name, bytes);
    }
    return out;
}

QString snapshotDifference(const QMap<QString, QByteArray>& before,
                           const QMap<QString, QByteArray>& after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend())
            lines << it.key() + QStringLiteral(" gone");
        else if (*now != *it)
            lines << QStringLiteral("%1 changed (%2 -> %3 bytes)")
                         .arg(it.key())
                         .arg(it->size())
                         .arg(now->size());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            lines << it.key() + QStringLiteral(" new");
    return lines.join(QStringLiteral("; "));
}

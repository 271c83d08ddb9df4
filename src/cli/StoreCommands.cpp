// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreCommands.h"

#include "TerminalDownload.h"

#include "convert/CsvFields.h"
#include "convert/CsvHeader.h"
#include "convert/FolderExport.h"
#include "convert/NumberText.h"
#include "store/Codec.h"
#include "store/DataFile.h"
#include "store/FolderIndex.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

namespace {

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

// What could be read was printed; what could not is a failure the user must hear of: the
// index's damage, then the data files' (`more`).
bool reportDamage(const ms::MetaStockReader& reader, const QString& dir, QTextStream& err,
                  const std::vector<std::string>& more = {})
{
    const std::vector<std::string>& damage = reader.FolderDamage();
    for (const std::vector<std::string>* lines : {&damage, &more})
        for (const std::string& line : *lines)
            err << "tarnwick-cli: " << dir << ": " << fromStd(line) << '\n';
    return !damage.empty() || !more.empty();
}

// At least two digits, as QString::arg(v, 2, 10, '0') for v >= 0.
char* putTwo(char* p, int v)
{
    if (v >= 100)
        return std::to_chars(p, p + 12, v).ptr;
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}

int failed(QTextStream& err, const std::exception& e)
{
    err << "tarnwick-cli: " << e.what() << '\n';
    return 1;
}

// yyyy-mm-dd ("" for 0), as isoDate.
char* putIsoDate(char* p, std::int32_t n)
{
    if (n == 0)
        return p;
    p = std::to_chars(p, p + 8, n / 10000).ptr; // four digits for every date the store hands out
    *p++ = '-';
    p = putTwo(p, n / 100 % 100);
    *p++ = '-';
    return putTwo(p, n % 100);
}

// A stored value as `number` prints what the reader hands out for it: the shortest text of the
// float is the shortest text of the double the reader makes of it (checked for every float).
char* putValue(char* p, float v)
{
    return shortestText(p, v);
}

// A volume or open interest: a count, so never in exponent form ("100000", not "1e+05"); still
// the shortest text that reads back as the stored value.
char* putCount(char* p, float v)
{
    return plainText(p, v);
}

// The records, one line each, straight from the stored values into a buffer written in blocks.
void writeRecords(ms::MetaStockReader& reader, std::FILE* out)
{
    KeptTexts printed, counts;
    std::string buffer = "date,time,open,high,low,close,volume,openint\n";
    // Counts in fixed notation take up to 48 characters ("-0.0000...11754944").
    constexpr std::size_t LineMax = 12 + 12 + 4 * 34 + 2 * 50 + 1;
    // Blocks that stay in the cache: a larger buffer costs a page fault for every 4 KB of it.
    constexpr std::size_t Block = 64 << 10;
    buffer.reserve(Block + LineMax);
    auto flush = [&] {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size())
            throw ms::StoreError(std::string("standard output: ") + std::strerror(errno));
        buffer.clear();
    };
    while (reader.MoreRecords() > 0) {
        reader.NextRecord();
        const ms::Record& r = reader.CurrentRecord();
        const std::size_t used = buffer.size();
        buffer.resize(used + LineMax);
        char* const begin = buffer.data() + used;
        char* p = putIsoDate(begin, r.date);
        *p++ = ',';
        p = putTwo(p, r.time / 10000);
        *p++ = ':';
        p = putTwo(p, r.time / 100 % 100);
        *p++ = ':';
        p = putTwo(p, r.time % 100);
        for (const float v : {r.open, r.high, r.low, r.close}) {
            *p++ = ',';
            p = printed.put(p, v, putValue);
        }
        for (const float v : {r.volume, r.openInterest}) {
            *p++ = ',';
            p = counts.put(p, v, putCount);
        }
        *p++ = '\n';
        buffer.resize(used + std::size_t(p - begin));
        if (buffer.size() >= Block)
            flush();
    }
    flush();
    if (std::fflush(out) != 0)
        throw ms::StoreError(std::string("standard output: ") + std::strerror(errno));
}

} // namespace

QString number(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

QString isoDate(qint32 n)
{
    if (n == 0)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(n / 10000, 4, 10, QLatin1Char('0'))
        .arg((n / 100) % 100, 2, 10, QLatin1Char('0'))
        .arg(n % 100, 2, 10, QLatin1Char('0'));
}

int list(const QString& dir, QTextStream& out, QTextStream& err)
{
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(dir.toStdString());
        std::vector<std::string> damagedFiles;
        while (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            const std::string symbol = reader.SecuritySymbol();
            static const char* const periodicities[] = {"", "D", "W", "M", "I"};
            QStringList fields{csvField(fromStd(symbol)),
                               csvField(fromStd(reader.SecurityName())),
                               QString::fromLatin1(periodicities[reader.SecurityPeriodicity()]),
                               isoDate(reader.SecurityFirstDate()),
                               isoDate(reader.SecurityLastDate()),
                               csvField(fromStd(reader.SecurityFileName())),
                               QString::number(reader.SecurityFieldCount())};
            // The record count comes from the data file's header; a missing or broken file shows
            // as "?", and what is wrong with it is said after the listing.
            ms::DataFileCheck file = reader.SecurityFileCheck();
            fields << (file.records < 0 ? QStringLiteral("?") : QString::number(file.records));
            out << fields.join(u',') << '\n';
            if (!file.damage.empty())
                damagedFiles.push_back(std::move(file.damage));
        }
        out.flush();
        if (reportDamage(reader, dir, err, damagedFiles))
            return 1;
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
    return 0;
}

int dump(const QString& dir, const QString& symbol, QTextStream& out, QTextStream& err)
{
    ms::MetaStockReader reader;
    try {
        reader.OpenDirectory(dir.toStdString());
        bool listed = true;
        try {
            reader.SelectSecurityBySymbol(symbol.toStdString());
        } catch (const ms::StoreError&) {
            listed = false;
        }
        if (listed)
            reader.OpenSecurityBySymbol(symbol.toStdString());
        else
            reader.OpenSecurityByFileName(symbol.toStdString()); // "F12.DAT" also names one
        reader.SetReadMode(2);
        out.flush();
        writeRecords(reader, stdout);
        // The rows a damaged file holds were printed; that they are not all is said.
        std::vector<std::string> damagedFile;
        if (!reader.RecordsDamage().empty())
            damagedFile.push_back(reader.RecordsDamage());
        if (reportDamage(reader, dir, err, damagedFile))
            return 1;
    } catch (const ms::StoreError& e) {
        failed(err, e);
        // A security missing from a damaged index may be what the damage hides.
        try {
            reportDamage(reader, dir, err);
        } catch (const ms::StoreError&) {
        }
        return 1;
    }
    return 0;
}

namespace {

// A header names its columns: words, no numbers.
bool isHeader(const QStringList& fields)
{
    static const QStringList words{"date",   "open", "high",    "low",           "close",
                                   "volume", "vol",  "openint", "open interest", "openinterest",
                                   "oi",     "time", "symbol",  "ticker"};
    bool named = false;
    for (QString f : fields) {
        f = f.trimmed().remove(u'"').toLower();
        if (f.isEmpty())
            continue;
        bool isNumber = false;
        f.toDouble(&isNumber);
        if (isNumber)
            return false;
        named = named || words.contains(f) || f.startsWith(u"date") || f.startsWith(u"<date");
    }
    return named;
}

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A number as QString::toDouble reads it (blanks around it ignored); the plain forms without it.
bool readNumber(std::string_view field, double& out, bool ascii)
{
    if ((ascii || csv::isAscii(field)) && csv::plainNumber(csv::trimmed(field), out))
        return true;
    bool ok = false;
    out = text(field).trimmed().toDouble(&ok);
    return ok;
}

// One CSV line (split at its commas) as a row, or the reason it cannot be stored. `columns` come
// from the header; without one (count 0) they are Date,Open,High,Low,Close,Volume[,OpenInterest].
// `ascii`: the whole input is known to be ASCII.
QString readRow(const std::vector<std::string_view>& f, const CsvColumns& columns, ms::Record& row,
                bool ascii)
{
    const int fields = int(f.size());
    if (columns.count == 0 && fields != 6 && fields != 7)
        return QStringLiteral(
                   "expected Date,Open,High,Low,Close,Volume[,OpenInterest], found %1 fields")
            .arg(fields);
    if (columns.count != 0 && fields != columns.count)
        return QStringLiteral("expected %1 fields as the header names, found %2")
            .arg(columns.count)
            .arg(fields);
    const std::string_view dateField = f[std::size_t(columns.count ? columns.date : 0)];
    row.date = ascii || csv::isAscii(dateField) ? csv::isoDate(csv::trimmed(dateField)) : 0;
    if (row.date == 0) {
        const QString dateText = text(dateField).trimmed();
        const QDate date = QDate::fromString(dateText, Qt::ISODate);
        // yyyymmdd as MetaStock ASCII files write it
        qint32 digits = 0;
        if (dateText.size() == 8 && std::all_of(dateText.begin(), dateText.end(),
                                                [](QChar c) { return c >= u'0' && c <= u'9'; }))
            digits = dateText.toInt();
        if (date.isValid())
            row.date = date.year() * 10000 + date.month() * 100 + date.day();
        else if (ms::isValidDateNumber(digits))
            row.date = digits;
        else
            return QStringLiteral("\"%1\" is not a date in the form yyyy-mm-dd or yyyymmdd")
                .arg(dateText);
    }
    if (!ms::isStorableDate(row.date))
        return QStringLiteral("%1 cannot be stored: MetaStock files hold dates from %2")
            .arg(text(dateField).trimmed(), QLatin1String(ms::StorableDates));
    static const char* const names[] = {"open", "high", "low", "close", "volume", "open interest"};
    const int byName[6] = {columns.open,  columns.high,   columns.low,
                           columns.close, columns.volume, columns.openInterest};
    float* const values[6] = {&row.open,  &row.high,   &row.low,
                              &row.close, &row.volume, &row.openInterest};
    for (int i = 0; i < 6; ++i) {
        *values[i] = 0;
        const int at = columns.count ? byName[i] : i + 1;
        if (at < 0 || at >= fields)
            continue;
        double value = 0;
        if (!readNumber(f[std::size_t(at)], value, ascii))
            return QStringLiteral("%1 \"%2\" is not a number")
                .arg(QLatin1String(names[i]), text(f[std::size_t(at)]).trimmed());
        if (!ms::fitsMbf(value))
            return QStringLiteral("%1 %2 cannot be stored in a MetaStock file")
                .arg(QLatin1String(names[i]), text(f[std::size_t(at)]).trimmed());
        *values[i] = float(value); // checked to fit, rounded as the store keeps it
    }
    if (columns.count && columns.time >= 0) {
        double time = 0;
        const QString t = text(f[std::size_t(columns.time)]).trimmed();
        if (!t.isEmpty() && (!readNumber(f[std::size_t(columns.time)], time, ascii) || time != 0))
            return QStringLiteral("the time %1: only daily prices are imported, one row a day")
                .arg(t);
    }
    return {};
}

// The lines of a device, read in pieces: a large input is never held whole.
class LineReader
{
public:
    void start(QIODevice* device)
    {
        m_device = device;
        m_buffer.resize(256 * 1024);
        m_at = m_end = 0;
        m_eof = false;
    }
    // The first bytes (fewer only at the end of the input).
    std::string_view head(std::size_t n)
    {
        while (m_end - m_at < n && fill())
            ;
        return {m_buffer.data() + m_at, std::min(n, m_end - m_at)};
    }
    void skip(std::size_t n) { m_at += std::min(n, m_end - m_at); }
    // What has been read and not yet taken.
    QByteArray rest() const { return QByteArray(m_buffer.data() + m_at, qsizetype(m_end - m_at)); }
    // The next line without its '\n'; valid until the next call.
    bool next(std::string_view& line)
    {
        for (;;) {
            const char* const from = m_buffer.data() + m_at;
            if (const void* nl = std::memchr(from, '\n', m_end - m_at)) {
                const std::size_t length = std::size_t(static_cast<const char*>(nl) - from);
                line = {from, length};
                m_at += length + 1;
                return true;
            }
            if (!fill()) {
                if (m_at == m_end)
                    return false;
                line = {from, m_end - m_at}; // the last line, without a '\n'
                m_at = m_end;
                return true;
            }
        }
    }
    // Every byte of the lines given since the last read is ASCII.
    bool ascii() const { return m_ascii; }
    QString error() const { return m_error; }

private:
    // More of the input behind what has not been taken yet; false at its end.
    bool fill()
    {
        if (m_eof)
            return false;
        if (m_at > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_at, m_end - m_at);
            m_end -= m_at;
            m_at = 0;
        }
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2); // a line longer than the buffer
        const qint64 n = m_device->read(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
        if (n <= 0) {
            if (n < 0)
                m_error = m_device->errorString();
            m_eof = true;
            return false;
        }
        m_end += std::size_t(n);
        m_ascii = csv::isAscii({m_buffer.data(), m_end});
        return true;
    }

    QIODevice* m_device = nullptr;
    std::vector<char> m_buffer;
    std::size_t m_at = 0, m_end = 0;
    bool m_eof = true, m_ascii = false;
    QString m_error;
};

} // namespace

int import(const QString& dir, const QString& symbol, const QString& name, QTextStream& in,
           QTextStream& err)
{
    // UTF-8 (or ASCII) is read in pieces straight from the device; text in another encoding, or
    // a stream without a device, is converted whole first.
    QBuffer converted;
    QIODevice* device = in.device();
    LineReader lines;
    if (!device) {
        converted.setData(in.readAll().toUtf8());
    } else {
        lines.start(device);
        const std::string_view head = lines.head(4);
        const auto encoding =
            QStringDecoder::encodingForData(QByteArrayView(head.data(), qsizetype(head.size())));
        if (head.starts_with("\xEF\xBB\xBF")) {
            lines.skip(3);
        } else if (encoding && *encoding != QStringConverter::Utf8) {
            QByteArray all = lines.rest() + device->readAll();
            converted.setData(QString(QStringDecoder(*encoding)(all)).toUtf8());
        }
    }
    if (!converted.data().isNull()) {
        converted.open(QIODevice::ReadOnly);
        lines = LineReader();
        lines.start(&converted);
    }
    // Every row is read and checked before anything is created, so a bad file changes nothing.
    std::vector<ms::Record> rows;
    if (const QFile* file = qobject_cast<const QFile*>(device); file && file->size() > 0)
        rows.reserve(std::size_t(file->size() / 20 + 1)); // the shortest row has 21 bytes
    bool seenLine = false;
    CsvColumns columns; // by position unless a header names them
    csv::RowShape shape = csv::rowShape(columns);
    QString ticker;
    std::vector<std::string_view> f;
    std::string_view line;
    for (int lineNumber = 1; lines.next(line); ++lineNumber) {
        const bool ascii = lines.ascii();
        auto refuse = [&](const QString& problem) {
            err << "tarnwick-cli: line " << lineNumber << ": " << problem
                << ", nothing was imported\n";
            return 1;
        };
        // Lines after the first are mostly plain numbers: read in one pass, the rest as below.
        if (seenLine) {
            double v[6] = {};
            ms::Record row;
            if (csv::plainRow(line, shape, row.date, v)) {
                row.open = float(v[0]);
                row.high = float(v[1]);
                row.low = float(v[2]);
                row.close = float(v[3]);
                row.volume = float(v[4]);
                row.openInterest = float(v[5]);
                rows.push_back(row);
                continue;
            }
        }
        if (ascii || csv::isAscii(line) ? csv::trimmed(line).empty()
                                        : text(line).trimmed().isEmpty())
            continue;
        f.clear();
        for (std::size_t start = 0, i = 0; i <= line.size(); ++i)
            if (i == line.size() || line[i] == ',') {
                f.push_back(line.substr(start, i - start));
                start = i + 1;
            }
        const bool first = !seenLine;
        seenLine = true;
        if (first) {
            QStringList names;
            for (const std::string_view piece : f)
                names << text(piece).trimmed();
            const CsvHeader header = recogniseCsvHeader(names);
            if (header.kind == CsvHeader::Unknown)
                return refuse(header.problem);
            if (header.kind == CsvHeader::Known) {
                columns = header.columns;
                shape = csv::rowShape(columns);
                continue;
            }
            if (isHeader(names))
                continue;
        }
        if (columns.ticker >= 0) {
            const QString t =
                text(f.size() > std::size_t(columns.ticker) ? f[std::size_t(columns.ticker)]
                                                            : std::string_view())
                    .trimmed();
            if (rows.empty())
                ticker = t;
            else if (t != ticker)
                return refuse(QStringLiteral("a second ticker (%1 after %2): import takes one "
                                             "security's rows, import-csv a file of several")
                                  .arg(t, ticker));
        }
        ms::Record row;
        const QString problem = readRow(f, columns, row, ascii);
        if (!problem.isEmpty())
            return refuse(problem);
        rows.push_back(row);
    }
    if (!lines.error().isEmpty()) {
        err << "tarnwick-cli: reading the rows: " << lines.error() << ", nothing was imported\n";
        return 1;
    }
    // A security without records is made by create, never by an input that lost its rows.
    if (rows.empty()) {
        err << "tarnwick-cli: " << (seenLine ? "no rows after the header" : "no rows in the input")
            << ", nothing was imported ('tarnwick-cli create' makes an empty security)\n";
        return 1;
    }
    // The days: counted in place when the rows come in date order, as files mostly do.
    const auto byDate = [](const ms::Record& a, const ms::Record& b) { return a.date < b.date; };
    std::size_t days = 0;
    if (std::is_sorted(rows.begin(), rows.end(), byDate)) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            days += i == 0 || rows[i].date != rows[i - 1].date;
    } else {
        std::vector<qint32> dates;
        dates.reserve(rows.size());
        for (const ms::Record& r : rows)
            dates.push_back(r.date);
        std::sort(dates.begin(), dates.end());
        days = std::size_t(std::unique(dates.begin(), dates.end()) - dates.begin());
    }
    if (days > ms::MaxRecordsPerFile) {
        err << "tarnwick-cli: " << days << " days, a MetaStock security holds at most "
            << ms::MaxRecordsPerFile << ", nothing was imported\n";
        return 1;
    }
    ms::MetaStockWriter writer;
    try {
        writer.CreateFolder(dir.toStdString());
        writer.OpenFolder(dir.toStdString());
        if (writer.SecurityExists(symbol.toStdString())) {
            writer.OpenSecurityBySymbol(symbol.toStdString());
        } else {
            // Written together with its rows: a failure or a crash leaves no empty security.
            writer.StageSecurity(symbol.toStdString(), name.toStdString(), 1);
        }
        writer.AddRecords(std::move(rows));
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
    return 0;
}

int create(const QString& dir, const QString& symbol, const QString& name, qint32 firstDate,
           QTextStream& err)
{
    ms::MetaStockWriter writer;
    try {
        writer.CreateFolder(dir.toStdString());
        writer.OpenFolder(dir.toStdString());
        // Staged, so the security and its first date are written in one change.
        writer.StageSecurity(symbol.toStdString(), name.toStdString(), 1);
        if (firstDate) {
            // The index keeps the date of a record that came and went as the first date.
            writer.AddRecord(firstDate, 0, 0, 0, 0, 0, 0, 0);
            writer.DeleteRecord(std::to_string(firstDate));
        }
        writer.CloseSecurity();
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
    return 0;
}

int check(const QString& dir, QTextStream& out, QTextStream& err)
{
    ms::FolderCheck found;
    try {
        found = ms::examineFolder(dir.toStdString());
    } catch (const ms::StoreError& e) {
        failed(err, e);
        return ExitFolderProblem;
    }
    // A folder without any index file is no MetaStock folder: there is nothing to call sound.
    if (!found.hasIndexFiles) {
        err << "tarnwick-cli: " << dir << ": no MetaStock files (MASTER, EMASTER or XMASTER)\n";
        return ExitFolderProblem;
    }
    const std::vector<std::string> damage = found.lines();
    for (const std::string& line : damage)
        out << fromStd(line) << '\n';
    if (damage.empty()) {
        out << dir << ": no damage found\n";
        return 0;
    }
    err << "tarnwick-cli: " << dir << ": " << damage.size()
        << (damage.size() == 1 ? " problem" : " problems") << " found; ";
    if (!found.index.empty()) {
        err << "Tarnwick does not write this folder until they are repaired\n";
        return 1;
    }
    // Damaged data files keep only their own securities from being written.
    QStringList refused;
    for (const ms::DamagedSecurity& s : found.securities)
        refused << fromStd(s.security);
    err << "Tarnwick does not write " << refused.join(QStringLiteral(", ")) << " until "
        << (refused.size() == 1 ? "it is" : "they are")
        << " repaired; the folder's other securities are written as ever\n";
    return 1;
}

} // namespace cli

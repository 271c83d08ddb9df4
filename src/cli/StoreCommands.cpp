#include "StoreCommands.h"

#include "convert/CsvExport.h"
#include "convert/CsvFields.h"
#include "convert/CsvHeader.h"
#include "store/Codec.h"
#include "store/DataFile.h"
#include "store/FolderIndex.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDate>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

// What could be read was printed; what could not is a failure the user must hear of.
bool reportDamage(const ms::MetaStockReader& reader, const QString& dir, QTextStream& err)
{
    const std::vector<std::string>& damage = reader.FolderDamage();
    for (const std::string& line : damage)
        err << "tarnwick-cli: " << dir << ": " << fromStd(line) << '\n';
    return !damage.empty();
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
    return ShortestText(p, v);
}

// The records, one line each, straight from the stored values into a buffer written in blocks.
void writeRecords(ms::MetaStockReader& reader, std::FILE* out)
{
    std::string buffer = "date,time,open,high,low,close,volume,openint\n";
    constexpr std::size_t LineMax = 12 + 12 + 6 * 34 + 1;
    constexpr std::size_t Block = 1 << 20;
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
        for (const float v : {r.open, r.high, r.low, r.close, r.volume, r.openInterest}) {
            *p++ = ',';
            p = putValue(p, v);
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
            // as "?".
            const int count = reader.SecurityRecordCount();
            fields << (count < 0 ? QStringLiteral("?") : QString::number(count));
            out << fields.join(u',') << '\n';
        }
        if (reportDamage(reader, dir, err))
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
        if (reportDamage(reader, dir, err))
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
        return QStringLiteral(
                   "%1 cannot be stored: MetaStock files hold dates from 1900-01-01 to 3577-12-31")
            .arg(text(dateField).trimmed());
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

} // namespace

int import(const QString& dir, const QString& symbol, const QString& name, QTextStream& in,
           QTextStream& err)
{
    // The input as bytes, read in one piece (the stream has read nothing yet).
    QByteArray input = in.device() ? in.device()->readAll() : in.readAll().toUtf8();
    if (input.startsWith("\xEF\xBB\xBF"))
        input.remove(0, 3);
    else if (const auto encoding = QStringDecoder::encodingForData(input);
             encoding && *encoding != QStringConverter::Utf8)
        input = QString(QStringDecoder(*encoding)(input)).toUtf8();
    // Every row is read and checked before anything is created, so a bad file changes nothing.
    const std::string_view all(input.constData(), std::size_t(input.size()));
    const bool ascii = csv::isAscii(all);
    std::vector<ms::Record> rows;
    std::size_t lines = 1;
    for (const char* p = all.data(); (p = static_cast<const char*>(std::memchr(
                                          p, '\n', std::size_t(all.data() + all.size() - p))));
         ++p)
        ++lines;
    rows.reserve(lines);
    bool seenLine = false;
    CsvColumns columns; // by position unless a header names them
    QString ticker;
    std::vector<std::string_view> f;
    std::size_t at = 0;
    for (int lineNumber = 1; at < all.size(); ++lineNumber) {
        std::size_t end = all.find('\n', at);
        if (end == all.npos)
            end = all.size();
        std::string_view line = all.substr(at, end - at);
        at = end + 1;
        auto refuse = [&](const QString& problem) {
            err << "tarnwick-cli: line " << lineNumber << ": " << problem
                << ", nothing was imported\n";
            return 1;
        };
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
            const CsvHeader header = RecogniseCsvHeader(names);
            if (header.kind == CsvHeader::Unknown)
                return refuse(header.problem);
            if (header.kind == CsvHeader::Known) {
                columns = header.columns;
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
    std::vector<qint32> dates;
    dates.reserve(rows.size());
    for (const ms::Record& r : rows)
        dates.push_back(r.date);
    if (!std::is_sorted(dates.begin(), dates.end())) // files mostly come in date order
        std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    if (std::size_t(dates.size()) > ms::MaxRecordsPerFile) {
        err << "tarnwick-cli: " << dates.size() << " days, a MetaStock security holds at most "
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

int check(const QString& dir, QTextStream& out, QTextStream& err)
{
    try {
        const std::vector<std::string> damage = ms::checkFolder(dir.toStdString());
        for (const std::string& line : damage)
            out << fromStd(line) << '\n';
        if (damage.empty()) {
            out << dir << ": no damage found\n";
            return 0;
        }
        err << "tarnwick-cli: " << dir << ": " << damage.size()
            << (damage.size() == 1 ? " problem" : " problems")
            << " found; Tarnwick does not write this folder until they are repaired\n";
        return 1;
    } catch (const ms::StoreError& e) {
        return failed(err, e);
    }
}

} // namespace cli

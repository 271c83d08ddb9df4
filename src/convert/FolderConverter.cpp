// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderConverter.h"

#include "CsvFields.h"
#include "CsvHeader.h"
#include "FolderExport.h"

#include "common/DatePattern.h"
#include "common/LocaleDates.h"
#include "store/Codec.h"
#include "store/DataFile.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Row
{
    qint32 date = 0;
    double values[6] = {}; // open, high, low, close, volume, open interest
};

// The rows of one security of a file: a file with a ticker column may hold several.
struct Group
{
    QString ticker; // empty: the file's own name tells the security
    int periodicity = 1;
    QList<Row> rows;
};

QString unquoted(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
        s = s.mid(1, s.size() - 2).trimmed();
    return s;
}

// The export writes "date, 12,5 , 13 ,..." in a locale with a decimal comma: a piece starts after
// a comma that a blank or minus sign follows; a comma followed by a digit is a decimal comma.
void splitExportLine(std::string_view line, std::vector<std::string_view>& pieces)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ',')
            continue;
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == ' ' || next == '-') {
            pieces.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(line.substr(start));
}

void split(std::string_view line, char by, std::vector<std::string_view>& pieces)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == by) {
            pieces.push_back(line.substr(start, i - start));
            start = i + 1;
        }
}

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A plain number ("185.5") first, unless the line is in the user's own format (the export in a
// locale with a decimal comma); neither form accepts digit grouping.
bool generalNumber(const QString& text, double& out, bool userFormatFirst)
{
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    QLocale user;
    user.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString t = unquoted(text);
    bool ok = false;
    out = (userFormatFirst ? user : plain).toDouble(t, &ok);
    if (!ok)
        out = (userFormatFirst ? plain : user).toDouble(t, &ok);
    return ok;
}

QDate generalDate(const QString& text)
{
    const QString t = unquoted(text);
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        d = parseLocaleDate(t);
    return d;
}

// The readers of one run: the plain forms are read here, anything else by the general readers
// above, which give the same for the plain forms.
class FieldReader
{
public:
    // `ascii`: every byte of the file is ASCII, so no field needs checking.
    explicit FieldReader(bool ascii) : m_userDates(localeShortDatePattern()), m_ascii(ascii) {}

    bool number(std::string_view field, double& out, bool userFormat) const
    {
        if (m_ascii || csv::isAscii(field)) {
            const std::string_view t = csv::unquoted(field);
            if (csv::plainNumber(t, out, false) && (!userFormat || t.find('.') == t.npos))
                return true;
            if (userFormat && csv::plainNumber(t, out, true))
                return true;
        }
        return generalNumber(text(field), out, userFormat);
    }

    // The yyyymmdd number of a date field; 0 when it is none.
    qint32 date(std::string_view field) const
    {
        if (m_ascii || csv::isAscii(field)) {
            const std::string_view t = csv::unquoted(field);
            if (const qint32 iso = csv::isoDate(t))
                return iso;
            const bool isoShaped = t.size() >= 10 &&
                                   std::ispunct(static_cast<unsigned char>(t[4])) &&
                                   std::ispunct(static_cast<unsigned char>(t[7]));
            if (t.size() == 8 && t.find_first_not_of("0123456789") == t.npos) {
                qint32 n = 0;
                for (const char c : t)
                    n = n * 10 + (c - '0');
                if (ms::isValidDateNumber(n))
                    return n;
            } else if (!isoShaped) {
                if (const qint32 n = m_userDates.parseExact(t))
                    return n;
            }
        }
        return dateToDateNumber(generalDate(text(field)));
    }

private:
    DatePattern m_userDates;
    bool m_ascii;
};

// The text of a file as UTF-8, as a text stream would read it (a byte order mark is dropped).
QByteArray fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ConvertError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (data.startsWith("\xEF\xBB\xBF"))
        return data.mid(3);
    if (const auto encoding = QStringDecoder::encodingForData(data);
        encoding && *encoding != QStringConverter::Utf8) {
        QStringDecoder decode(*encoding);
        return QString(decode(data)).toUtf8();
    }
    return data;
}

// Reads one CSV file into the groups of rows it holds, refusing the whole file at the first line
// that cannot be imported (its number and why).
class CsvFileReader
{
public:
    CsvFileReader(const QString& path, CloseColumn closeColumn)
        : m_path(path), m_closeColumn(closeColumn), m_data(fileText(path)),
          m_all(m_data.constData(), std::size_t(m_data.size())), m_ascii(csv::isAscii(m_all)),
          m_read(m_ascii), m_decimalComma(QLocale().decimalPoint() == u','),
          m_shape(csv::rowShape(m_columns))
    {
    }

    std::vector<Group> read();

private:
    ConvertError refuse(const QString& why) const
    {
        return ConvertError(QStringLiteral("%1 line %2: %3").arg(m_path).arg(m_line).arg(why));
    }
    bool blank(std::string_view line) const
    {
        return m_ascii || csv::isAscii(line) ? csv::trimmed(line).empty()
                                             : text(line).trimmed().isEmpty();
    }
    // The line's fields into m_fields; true when they are in the user's own number format.
    bool splitFields(std::string_view line);
    // The first line that is not blank: true when it is a header (read, nothing more to do).
    bool readHeader();
    Row positionalRow(bool userFormat) const;
    Row namedRow(bool userFormat) const;
    void checkStorable(const Row& r) const;
    // The ticker and period of the row, from their columns when the header names them.
    std::pair<QString, int> tickerAndPeriod() const;
    // Rows of one ticker come together: the last one's group first.
    void add(const Row& r, const QString& ticker, int periodicity);

    const QString m_path;
    const CloseColumn m_closeColumn;
    const QByteArray m_data;
    const std::string_view m_all;
    const bool m_ascii;
    const FieldReader m_read;
    const bool m_decimalComma;
    CsvColumns m_columns; // by position until a header says otherwise
    csv::RowShape m_shape;
    std::vector<std::string_view> m_fields;
    int m_line = 0;
    int m_firstLine = 0;
    std::vector<Group> m_groups;
    QHash<QString, std::size_t> m_byTicker;
    std::size_t m_lastGroup = 0;
};

std::vector<Group> CsvFileReader::read()
{
    bool first = true;
    std::size_t at = 0;
    for (m_line = 1; at < m_all.size(); ++m_line) {
        std::size_t end = m_all.find('\n', at);
        if (end == m_all.npos)
            end = m_all.size();
        std::string_view line = m_all.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Most lines after the first are plain numbers: read in one pass, the rest as below.
        if (Row r; !first && csv::plainRow(line, m_shape, r.date, r.values)) {
            add(r, QString(), 1);
            continue;
        }
        if (blank(line))
            continue;
        const bool userFormat = splitFields(line);
        if (first) {
            first = false;
            m_firstLine = m_line;
            if (readHeader())
                continue;
        }
        const Row r = m_columns.count == 0 ? positionalRow(userFormat) : namedRow(userFormat);
        checkStorable(r);
        const auto [ticker, periodicity] = tickerAndPeriod();
        add(r, ticker, periodicity);
    }
    return std::move(m_groups);
}

bool CsvFileReader::splitFields(std::string_view line)
{
    m_fields.clear();
    if (line.find(';') != line.npos) {
        split(line, ';', m_fields);
        return false;
    }
    if (m_decimalComma && line.find(", ") != line.npos) {
        splitExportLine(line, m_fields);
        return true;
    }
    split(line, ',', m_fields);
    return false;
}

bool CsvFileReader::readHeader()
{
    QStringList names;
    for (const std::string_view piece : m_fields)
        names << text(piece);
    const CsvHeader header = recogniseCsvHeader(names, m_closeColumn);
    if (header.kind == CsvHeader::Unknown)
        throw refuse(header.problem); // nothing of the file is imported
    if (header.kind == CsvHeader::Known) {
        m_columns = header.columns;
        m_shape = csv::rowShape(m_columns);
        return true;
    }
    if (m_closeColumn == CloseColumn::AdjClose)
        throw refuse(QStringLiteral("no header names an Adj Close column to take as the close"));
    return false;
}

Row CsvFileReader::positionalRow(bool userFormat) const
{
    Row r;
    const int fields = int(m_fields.size());
    r.date = m_read.date(m_fields[0]);
    bool ok = r.date != 0 && (fields == 6 || fields == 7);
    for (int i = 1; ok && i < fields; ++i)
        ok = m_read.number(m_fields[std::size_t(i)], r.values[i - 1], userFormat);
    if (!ok && m_line == m_firstLine)
        throw refuse(QStringLiteral("expected Date,Open,High,Low,Close,Volume[,OpenInterest]"
                                    " rows, or a header with the names %1")
                         .arg(csvHeaderNamesExpected()));
    if (!ok)
        throw refuse(QStringLiteral("expected Date,Open,High,Low,Close,Volume[,OpenInterest]"));
    return r;
}

Row CsvFileReader::namedRow(bool userFormat) const
{
    Row r;
    const int fields = int(m_fields.size());
    if (fields != m_columns.count)
        throw refuse(QStringLiteral("expected %1 fields as the header names, found %2")
                         .arg(m_columns.count)
                         .arg(fields));
    const std::string_view dateField = m_fields[std::size_t(m_columns.date)];
    r.date = m_read.date(dateField);
    if (r.date == 0)
        throw refuse(QStringLiteral("expected a date (yyyy-mm-dd, yyyymmdd or the short date of "
                                    "the user's settings) in column %1, found \"%2\"")
                         .arg(m_columns.date + 1)
                         .arg(unquoted(text(dateField))));
    const int where[6] = {m_columns.open,  m_columns.high,   m_columns.low,
                          m_columns.close, m_columns.volume, m_columns.openInterest};
    for (int k = 0; k < 6; ++k)
        if (where[k] >= 0 &&
            !m_read.number(m_fields[std::size_t(where[k])], r.values[k], userFormat))
            throw refuse(QStringLiteral("expected a number in column %1, found \"%2\"")
                             .arg(where[k] + 1)
                             .arg(unquoted(text(m_fields[std::size_t(where[k])]))));
    if (m_columns.time >= 0) {
        double time = 0;
        const std::string_view timeField = m_fields[std::size_t(m_columns.time)];
        const QString t = unquoted(text(timeField));
        if (!t.isEmpty() && (!m_read.number(timeField, time, false) || time != 0))
            throw refuse(
                QStringLiteral("the time %1: only daily prices are imported, one row a day")
                    .arg(t));
    }
    return r;
}

void CsvFileReader::checkStorable(const Row& r) const
{
    if (!ms::isStorableDate(r.date))
        throw refuse(QStringLiteral("the date %1 cannot be stored in a MetaStock file (%2)")
                         .arg(dateNumberToDate(r.date).toString(Qt::ISODate),
                              QLatin1String(ms::StorableDates)));
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(r.values[k]) || !ms::fitsMbf(r.values[k])) {
            const int where[6] = {m_columns.open,  m_columns.high,   m_columns.low,
                                  m_columns.close, m_columns.volume, m_columns.openInterest};
            const int column = m_columns.count == 0 ? k + 1 : where[k];
            throw refuse(QStringLiteral("the value %1 cannot be stored in a MetaStock file")
                             .arg(unquoted(text(m_fields[std::size_t(column)]))));
        }
}

std::pair<QString, int> CsvFileReader::tickerAndPeriod() const
{
    QString ticker;
    int periodicity = 1;
    if (m_columns.ticker >= 0)
        ticker = unquoted(text(m_fields[std::size_t(m_columns.ticker)]));
    if (m_columns.period >= 0) {
        const QString per = unquoted(text(m_fields[std::size_t(m_columns.period)])).toUpper();
        periodicity = per.isEmpty() || per == u"D" ? 1 : per == u"W" ? 2 : per == u"M" ? 3 : 0;
        if (!periodicity)
            throw refuse(QStringLiteral("the period %1: only daily (D), weekly (W) and monthly "
                                        "(M) prices are imported")
                             .arg(per));
    }
    return {ticker, periodicity};
}

void CsvFileReader::add(const Row& r, const QString& ticker, int periodicity)
{
    const bool sameAsLast = !m_groups.empty() && m_groups[m_lastGroup].ticker == ticker;
    std::size_t g = m_lastGroup;
    if (!sameAsLast) {
        const auto found = m_byTicker.constFind(ticker);
        if (found == m_byTicker.constEnd()) {
            g = m_groups.size();
            m_byTicker.insert(ticker, g);
            m_groups.push_back({ticker, periodicity, {}});
        } else {
            g = *found;
        }
    }
    if (m_groups[g].periodicity != periodicity)
        throw refuse(QStringLiteral("the period changes within %1")
                         .arg(ticker.isEmpty() ? QStringLiteral("the file") : ticker));
    m_lastGroup = g;
    m_groups[g].rows.append(r);
    if (m_groups[g].rows.size() > qsizetype(ms::MaxRecordsPerFile))
        throw refuse(QStringLiteral("a MetaStock security holds at most %1 records")
                         .arg(qulonglong(ms::MaxRecordsPerFile)));
}

std::vector<Group> readFile(const QString& path, CloseColumn closeColumn)
{
    return CsvFileReader(path, closeColumn).read();
}

// The files of a run read and checked by a thread of their own, a few ahead of the writing and
// handed out in order, so the next file is parsed while the store waits for the disk.
class ReadAhead
{
public:
    struct File
    {
        std::vector<Group> groups;
        std::optional<QString> problem; // why the file is skipped
        std::exception_ptr error;       // anything else reading it threw
    };

    ReadAhead(QStringList paths, CloseColumn close) : m_paths(std::move(paths)), m_close(close)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ReadAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next file, in the order of the paths.
    File next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
        File f = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return f;
    }

private:
    static constexpr std::size_t Ahead = 2;

    void run()
    {
        for (const QString& path : std::as_const(m_paths)) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < Ahead; });
                if (m_stop)
                    return;
            }
            File f;
            try {
                if (!QFileInfo(path).isFile())
                    throw ConvertError(QStringLiteral("%1: not a regular file").arg(path));
                // The whole file is checked before anything is created.
                f.groups = readFile(path, m_close);
            } catch (const ConvertError& e) {
                f.problem = e.description();
            } catch (...) {
                f.error = std::current_exception();
            }
            {
                const std::lock_guard lock(m_mutex);
                m_ready.push_back(std::move(f));
            }
            m_changed.notify_all();
        }
    }

    const QStringList m_paths;
    const CloseColumn m_close;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<File> m_ready;
    bool m_stop = false;
    std::thread m_thread; // last: started once the rest is set up
};

} // namespace

void FolderConverter::nameAndSymbol(const QString& fileName, QString& name, QString& symbol)
{
    QString base = fileName;
    if (base.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        base.chop(4);
    // The export's names: the first 10 characters of the name, '.', the symbol. Names and symbols
    // may hold dots themselves; the likeliest split is taken: a full ten-character name, else a
    // name equal to its symbol, else the first dot (the last of a run of dots).
    QList<qsizetype> dots;
    for (qsizetype i = 0; i < base.size() && i <= 10; ++i)
        if (base[i] == u'.')
            dots << i;
    qsizetype split = -1;
    if (dots.contains(10) && base.size() > 11)
        split = 10;
    for (const qsizetype d : dots)
        if (split < 0 && base.left(d) == base.mid(d + 1))
            split = d;
    if (split < 0 && !dots.isEmpty()) {
        split = dots.first();
        // "IBM Corp..IBM": a name ending in a dot (Inc., Ltd.) is likelier than a symbol starting
        // with one.
        while (split + 1 <= 10 && split + 2 < base.size() && base[split + 1] == u'.')
            ++split;
    }
    if (split <= 0) {
        name = symbol = base;
        return;
    }
    name = base.left(split);
    symbol = base.mid(split + 1);
    if (symbol.trimmed().isEmpty())
        symbol = name; // a security without a symbol gets its name as one
}

ConvertSummary FolderConverter::convertFolder(const QString& source, const QString& destination,
                                              const QString& format, const ExportProgress& progress)
{
    if (format.compare(QStringLiteral("CSV"), Qt::CaseInsensitive) != 0)
        throw ConvertError(
            QStringLiteral("Only CSV folders can be converted, not %1.").arg(format));
    const QDir dir(source);
    if (!dir.exists())
        throw ConvertError(QStringLiteral("The source folder %1 does not exist.").arg(source));
    // Everything named like a CSV file, so a folder or pipe of that name is reported, not passed
    // over.
    QFileInfoList files;
    for (const QFileInfo& e : dir.entryInfoList(
             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (e.fileName().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            files << e;
    if (files.isEmpty())
        throw ConvertError(QStringLiteral("No CSV files found in %1.").arg(source));
    ConvertSummary summary;
    summary.total = int(files.size());
    try {
        ms::MetaStockWriter writer;
        writer.CreateFolder(destination.toStdString());
        writer.OpenFolder(destination.toStdString());
        QStringList paths;
        for (const QFileInfo& entry : std::as_const(files))
            paths << entry.filePath();
        ReadAhead reading(paths, m_closeColumn);
        int n = 0;
        for (const QFileInfo& entry : std::as_const(files)) {
            if (progress.cancelled && progress.cancelled()) {
                summary.cancelled = true;
                break;
            }
            ++n;
            const QString path = entry.filePath();
            ReadAhead::File read = reading.next();
            if (read.error)
                std::rethrow_exception(read.error);
            if (read.problem) {
                summary.skipped << *read.problem;
                if (progress.progress)
                    progress.progress(n, summary.total);
                continue;
            }
            const std::vector<Group> groups = std::move(read.groups);
            if (groups.empty()) {
                // Counted as imported it would claim a security that was never made.
                summary.skipped
                    << QStringLiteral("%1 holds no rows: nothing was imported").arg(path);
                if (progress.progress)
                    progress.progress(n, summary.total);
                continue;
            }
            QString fileName, fileSymbol;
            nameAndSymbol(entry.fileName(), fileName, fileSymbol);
            bool refused = false;
            for (const Group& g : groups) {
                // A ticker column names the securities; a file of one ticker keeps the name its
                // file name gives when that names the same symbol.
                QString symbol = fileSymbol, name = fileName;
                if (!g.ticker.isEmpty()) {
                    symbol = g.ticker;
                    if (groups.size() > 1 || fileSymbol.trimmed() != g.ticker)
                        name = g.ticker;
                }
                try {
                    if (writer.SecurityExists(symbol.trimmed().toStdString()))
                        writer.OpenSecurityBySymbol(symbol.trimmed().toStdString());
                    else // written with its rows in one change: a failure leaves no empty one
                        writer.StageSecurity(symbol.trimmed().toStdString(),
                                             name.trimmed().toStdString(), g.periodicity);
                } catch (const ms::StoreError& e) {
                    // A name or symbol the format cannot hold: this security only.
                    summary.skipped
                        << QStringLiteral("%1: %2").arg(path, QString::fromStdString(e.what()));
                    refused = true;
                    continue;
                }
                try {
                    // Checked to fit when read, so the rows go in at once as AddRecord would
                    // store them; only an open interest that is -1 as a float but not as
                    // read (which AddRecord keeps) needs the row by row way.
                    const bool atOnce =
                        std::none_of(g.rows.begin(), g.rows.end(), [](const Row& r) {
                            return float(r.values[5]) == -1.0f && r.values[5] != -1.0;
                        });
                    if (!atOnce) {
                        for (const Row& r : g.rows)
                            writer.AddRecord(r.date, 0, r.values[0], r.values[1], r.values[2],
                                             r.values[3], r.values[4], r.values[5]);
                        writer.CloseSecurity();
                        continue;
                    }
                    std::vector<ms::Record> records(std::size_t(g.rows.size()));
                    for (std::size_t k = 0; k < records.size(); ++k) {
                        const Row& r = g.rows[qsizetype(k)];
                        records[k] = {r.date,
                                      0,
                                      float(r.values[0]),
                                      float(r.values[1]),
                                      float(r.values[2]),
                                      float(r.values[3]),
                                      float(r.values[4]),
                                      float(r.values[5])};
                    }
                    writer.AddRecords(std::move(records));
                    writer.CloseSecurity(); // saves
                } catch (const ms::StoreError& e) {
                    throw ConvertError(
                        QStringLiteral("%1: %2").arg(path, QString::fromStdString(e.what())));
                }
            }
            if (refused && groups.size() == 1) {
                if (progress.progress)
                    progress.progress(n, summary.total);
                continue;
            }
            ++summary.done;
            if (progress.progress)
                progress.progress(n, summary.total);
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        throw ConvertError(QString::fromStdString(e.what()));
    }
    return summary;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExchangeDirectory.h"

#include "CsvLine.h"
#include "SymbolDatabase.h"

#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>

#include <optional>

namespace {

// The lines of a file with their numbers from 1, line ends and a leading byte order mark gone.
// Text that is not UTF-8 is read as Latin-1, the exchanges' other encoding.
QStringList linesOf(const QByteArray& content)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(content);
    if (utf8.hasError())
        text = QString::fromLatin1(content);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

[[noreturn]] void refuse(const QString& fileName, qsizetype line, const QString& why)
{
    throw SymbolDbError(QStringLiteral("%1 line %2: %3").arg(fileName).arg(line).arg(why));
}

// A delimited table: its header's columns by name, then one row at a time.
class Table
{
public:
    Table(const QString& fileName, const QStringList& lines, qsizetype headerIndex, QChar separator)
        : m_fileName(fileName), m_lines(lines), m_header(headerIndex), m_separator(separator)
    {
        QStringList names;
        if (!splitCsvLine(lines[headerIndex], separator, names))
            refuse(fileName, headerIndex + 1, QStringLiteral("a quoted field is not closed"));
        for (qsizetype i = 0; i < names.size(); ++i)
            m_columns.insert(names[i].trimmed(), int(i));
        m_width = int(names.size());
    }

    // The column's index; refuses the file when the header lacks it.
    int column(const QString& name) const
    {
        const auto it = m_columns.constFind(name);
        if (it == m_columns.constEnd())
            refuse(m_fileName, m_header + 1,
                   QStringLiteral("the header has no column \"%1\"").arg(name));
        return *it;
    }
    std::optional<int> optionalColumn(const QString& name) const
    {
        const auto it = m_columns.constFind(name);
        return it == m_columns.constEnd() ? std::nullopt : std::optional<int>(*it);
    }

    // The fields of line `index` (0-based); refuses a row whose field count is not the header's.
    const QStringList& row(qsizetype index)
    {
        if (!splitCsvLine(m_lines[index], m_separator, m_fields))
            refuse(m_fileName, index + 1, QStringLiteral("a quoted field is not closed"));
        // A trailing separator after the last column is how some of the exchanges end a row.
        if (m_fields.size() == m_width + 1 && m_fields.last().isEmpty())
            m_fields.removeLast();
        if (m_fields.size() != m_width)
            refuse(m_fileName, index + 1,
                   QStringLiteral("%1 fields where the header has %2")
                       .arg(m_fields.size())
                       .arg(m_width));
        for (QString& f : m_fields)
            f = f.trimmed();
        return m_fields;
    }
    QString field(int column) const { return m_fields.value(column); }

private:
    QString m_fileName;
    const QStringList& m_lines;
    qsizetype m_header;
    QChar m_separator;
    QHash<QString, int> m_columns;
    int m_width = 0;
    QStringList m_fields;
};

// Entries are keyed by their chart symbol within a directory: a second row for one symbol is a
// damaged file, not a second security.
class EntryList
{
public:
    EntryList(const QString& fileName, ExchangeDirectory& directory)
        : m_fileName(fileName), m_directory(directory)
    {
    }
    void add(qsizetype index, CatalogueEntry entry)
    {
        if (entry.listedAs.isEmpty())
            refuse(m_fileName, index + 1, QStringLiteral("the symbol is empty"));
        const auto it = m_lineOf.constFind(entry.symbol);
        if (it != m_lineOf.constEnd())
            refuse(m_fileName, index + 1,
                   QStringLiteral("%1 is listed twice (first on line %2)")
                       .arg(entry.symbol)
                       .arg(*it + 1));
        m_lineOf.insert(entry.symbol, index);
        entry.origin = m_directory.origin;
        m_directory.entries.append(entry);
    }

private:
    QString m_fileName;
    ExchangeDirectory& m_directory;
    QHash<QString, qsizetype> m_lineOf;
};

QString orDefault(const QString& given, const QString& fallback)
{
    return given.isEmpty() ? fallback : given;
}

bool yes(const QString& flag)
{
    return flag.compare(u"Y", Qt::CaseInsensitive) == 0;
}

// NASDAQ Trader's files end with a "File Creation Time" line; a file without it was cut short,
// and reading it would mark the rest of the exchange delisted.
qsizetype trailerIndex(const QString& fileName, const QStringList& lines)
{
    for (qsizetype i = lines.size() - 1; i > 0; --i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        if (lines[i].startsWith(u"File Creation Time"))
            return i;
        break;
    }
    refuse(
        fileName, lines.size() + 1,
        QStringLiteral("the file ends without its \"File Creation Time\" line: it is cut short"));
}

QString nasdaqMarket(const QString& category)
{
    if (category == u"Q")
        return QStringLiteral("Global Select Market");
    if (category == u"G")
        return QStringLiteral("Global Market");
    if (category == u"S")
        return QStringLiteral("Capital Market");
    return {};
}

QString otherListedExchange(const QString& code)
{
    static const QHash<QString, QString> names{
        {"A", "NYSE American"}, {"N", "NYSE"}, {"P", "NYSE Arca"}, {"Z", "Cboe BZX"}, {"V", "IEX"}};
    return names.value(code, code);
}

void readNasdaq(const QString& fileName, const QStringList& lines, const QString& exchange,
                bool other, ExchangeDirectory& out)
{
    out.origin = other ? QStringLiteral("otherlisted.txt") : QStringLiteral("nasdaqlisted.txt");
    Table table(fileName, lines, 0, u'|');
    const int symbol =
        table.column(other ? QStringLiteral("ACT Symbol") : QStringLiteral("Symbol"));
    const int name = table.column(QStringLiteral("Security Name"));
    const int test = table.column(QStringLiteral("Test Issue"));
    const int etf = table.column(QStringLiteral("ETF"));
    const int place =
        table.column(other ? QStringLiteral("Exchange") : QStringLiteral("Market Category"));
    EntryList entries(fileName, out);
    const qsizetype end = trailerIndex(fileName, lines);
    for (qsizetype i = 1; i < end; ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        table.row(i);
        if (yes(table.field(test))) {
            ++out.skipped;
            continue;
        }
        CatalogueEntry e;
        e.listedAs = table.field(symbol);
        e.symbol = chartSymbolOfUsListing(e.listedAs);
        e.name = table.field(name);
        if (other) {
            e.exchange = orDefault(exchange, otherListedExchange(table.field(place)));
        } else {
            e.exchange = orDefault(exchange, QStringLiteral("NASDAQ"));
            e.market = nasdaqMarket(table.field(place));
        }
        e.type = yes(table.field(etf)) ? QStringLiteral("ETF") : QStringLiteral("stock");
        e.currency = QStringLiteral("USD");
        entries.add(i, e);
    }
}

void readAsx(const QString& fileName, const QStringList& lines, qsizetype header,
             const QString& exchange, ExchangeDirectory& out)
{
    out.origin = QStringLiteral("ASX listed companies");
    Table table(fileName, lines, header, u',');
    const int code = table.column(QStringLiteral("ASX code"));
    const int name = table.column(QStringLiteral("Company name"));
    EntryList entries(fileName, out);
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        table.row(i);
        CatalogueEntry e;
        e.listedAs = table.field(code).toUpper();
        e.symbol = e.listedAs + QStringLiteral(".AX");
        e.name = table.field(name);
        e.exchange = orDefault(exchange, QStringLiteral("ASX"));
        e.type = QStringLiteral("stock");
        e.currency = QStringLiteral("AUD");
        entries.add(i, e);
    }
}

QString xetraType(const QString& instrumentType)
{
    const QString t = instrumentType.toUpper();
    if (t == u"ETF" || t == u"ETC" || t == u"ETN")
        return QStringLiteral("ETF");
    if (t.contains(u"FUND"))
        return QStringLiteral("fund");
    if (t.contains(u"INDEX"))
        return QStringLiteral("index");
    return QStringLiteral("stock");
}

void readXetra(const QString& fileName, const QStringList& lines, const QString& exchange,
               ExchangeDirectory& out)
{
    out.origin = QStringLiteral("Xetra all tradable instruments");
    // Two preamble lines ("Market:;XETR", "Date Last Update:;...") come before the header.
    if (lines.size() < 3 || !lines[1].startsWith(u"Date Last Update"))
        refuse(fileName, 2, QStringLiteral("expected the \"Date Last Update\" line"));
    Table table(fileName, lines, 2, u';');
    const int mnemonic = table.column(QStringLiteral("Mnemonic"));
    const int name = table.column(QStringLiteral("Instrument"));
    const int isin = table.column(QStringLiteral("ISIN"));
    const int type = table.column(QStringLiteral("Instrument Type"));
    const std::optional<int> currency = table.optionalColumn(QStringLiteral("Currency"));
    EntryList entries(fileName, out);
    for (qsizetype i = 3; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        table.row(i);
        // An instrument without a mnemonic has no symbol on the chart service.
        if (table.field(mnemonic).isEmpty()) {
            ++out.skipped;
            continue;
        }
        CatalogueEntry e;
        e.listedAs = table.field(mnemonic).toUpper();
        e.symbol = e.listedAs + QStringLiteral(".DE");
        e.name = table.field(name);
        e.isin = table.field(isin).toUpper();
        e.exchange = orDefault(exchange, QStringLiteral("Xetra"));
        e.market = QStringLiteral("Xetra");
        e.type = xetraType(table.field(type));
        e.currency = currency ? table.field(*currency).toUpper() : QString();
        entries.add(i, e);
    }
}

// The chart service's suffix of a Euronext market place; for a security listed on several
// ("Euronext Paris, Brussels") the first one named.
QString euronextSuffix(const QString& market)
{
    static const QList<std::pair<QString, QString>> places{
        {"Paris", ".PA"}, {"Amsterdam", ".AS"}, {"Brussels", ".BR"}, {"Lisbon", ".LS"},
        {"Milan", ".MI"}, {"Oslo", ".OL"},      {"Dublin", ".IR"}};
    qsizetype first = -1;
    QString suffix;
    for (const auto& [place, s] : places) {
        const qsizetype at = market.indexOf(place, 0, Qt::CaseInsensitive);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            suffix = s;
        }
    }
    return suffix;
}

void readEuronext(const QString& fileName, const QStringList& lines, const QString& exchange,
                  ExchangeDirectory& out)
{
    out.origin = QStringLiteral("Euronext");
    Table table(fileName, lines, 0, u';');
    const int symbol = table.column(QStringLiteral("Symbol"));
    const int name = table.column(QStringLiteral("Name"));
    const int isin = table.column(QStringLiteral("ISIN"));
    const int market = table.column(QStringLiteral("Market"));
    std::optional<int> currency = table.optionalColumn(QStringLiteral("Trading Currency"));
    if (!currency)
        currency = table.optionalColumn(QStringLiteral("Currency"));
    EntryList entries(fileName, out);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        // The export's title lines below the header hold a single field.
        QStringList probe;
        splitCsvLine(lines[i], u';', probe);
        if (probe.size() == 1) {
            ++out.skipped;
            continue;
        }
        table.row(i);
        const QString suffix = euronextSuffix(table.field(market));
        if (table.field(symbol).isEmpty() || suffix.isEmpty()) {
            ++out.skipped;
            continue;
        }
        CatalogueEntry e;
        e.listedAs = table.field(symbol).toUpper();
        e.symbol = e.listedAs + suffix;
        e.name = table.field(name);
        e.isin = table.field(isin).toUpper();
        e.exchange = orDefault(exchange, QStringLiteral("Euronext"));
        e.market = table.field(market);
        e.type = QStringLiteral("stock");
        e.currency = currency ? table.field(*currency).toUpper() : QString();
        entries.add(i, e);
    }
}

} // namespace

QString chartSymbolOfUsListing(const QString& listed)
{
    QString s = listed.trimmed().toUpper();
    // A preferred: "$" in the ACT form, "p" in the CQS form (the only lower-case letter there).
    qsizetype preferred = listed.trimmed().indexOf(u'$');
    if (preferred < 0)
        preferred = listed.trimmed().indexOf(u'p');
    if (preferred > 0)
        return s.left(preferred) + QStringLiteral("-P") + s.mid(preferred + 1);
    if (s.endsWith(QStringLiteral(".WS")))
        return s.chopped(3) + QStringLiteral("-WT");
    if (s.endsWith(QStringLiteral(".U")))
        return s.chopped(2) + QStringLiteral("-UN");
    s.replace(u'=', u'-');
    s.replace(u'.', u'-');
    return s;
}

ExchangeDirectory readExchangeDirectory(const QString& fileName, const QByteArray& content,
                                        const QString& exchange)
{
    const QStringList lines = linesOf(content);
    ExchangeDirectory out;
    if (lines.isEmpty())
        refuse(fileName, 1, QStringLiteral("the file is empty"));
    const QString& first = lines.first();
    const QString name = exchange.trimmed();
    out.exchange = name;
    if (first.startsWith(u"Symbol|Security Name|"))
        readNasdaq(fileName, lines, name, false, out);
    else if (first.startsWith(u"ACT Symbol|"))
        readNasdaq(fileName, lines, name, true, out);
    else if (first.startsWith(u"Market:;"))
        readXetra(fileName, lines, name, out);
    else if (first.startsWith(u"Name;") && first.contains(u";Symbol;"))
        readEuronext(fileName, lines, name, out);
    else {
        // The ASX file opens with a line or two of title above its header.
        for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 4); ++i)
            if (lines[i].contains(u"ASX code", Qt::CaseInsensitive) &&
                lines[i].contains(u"Company name", Qt::CaseInsensitive)) {
                readAsx(fileName, lines, i, name, out);
                return out;
            }
        refuse(fileName, 1,
               QStringLiteral("not a directory this program reads (NASDAQ Trader's "
                              "nasdaqlisted.txt or otherlisted.txt, the ASX listed-companies "
                              "CSV, Xetra's all-tradable-instruments CSV or Euronext's stock "
                              "list)"));
    }
    return out;
}

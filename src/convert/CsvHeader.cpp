// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvHeader.h"

#include <QRegularExpression>

namespace {

enum class Column
{
    None,
    Date,
    Time,
    Open,
    High,
    Low,
    Close,
    AdjClose,
    Volume,
    OpenInterest,
    Ticker,
    Period
};

QString normalised(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).trimmed();
    if (name.size() >= 2 && name.startsWith(u'<') && name.endsWith(u'>'))
        name = name.mid(1, name.size() - 2).trimmed(); // MetaStock ASCII: <TICKER>, <DTYYYYMMDD>
    name = name.toLower();
    // "Adj. Close", "adj_close", "Open-Interest": only the letters count.
    static const QRegularExpression notLetters(QStringLiteral("[^a-z]+"));
    return name.replace(notLetters, QString());
}

Column columnOf(const QString& name)
{
    static const QList<std::pair<QStringList, Column>> names{
        {{"date", "day", "dtyyyymmdd", "yyyymmdd"}, Column::Date},
        {{"time"}, Column::Time},
        {{"open", "o"}, Column::Open},
        {{"high", "h"}, Column::High},
        {{"low", "l"}, Column::Low},
        {{"close", "c"}, Column::Close},
        {{"adjclose", "adjustedclose"}, Column::AdjClose},
        {{"volume", "vol", "v"}, Column::Volume},
        {{"openinterest", "openint", "oi"}, Column::OpenInterest},
        {{"ticker", "symbol"}, Column::Ticker},
        {{"per", "period"}, Column::Period},
    };
    const QString n = normalised(name);
    for (const auto& [words, column] : names)
        if (words.contains(n))
            return column;
    return Column::None;
}

// The words that make a first line a header (as before: any field naming one of them).
bool namesAColumn(const QString& field)
{
    QString t = field.trimmed().toLower();
    t.remove(u'"');
    t.remove(u'<');
    t.remove(u'>');
    static const QStringList words{"date",    "day", "dtyyyymmdd", "time",   "open",
                                   "high",    "low", "close",      "volume", "vol",
                                   "openint", "oi",  "ticker",     "symbol"};
    static const QRegularExpression notLetters(QStringLiteral("[^a-z]+"));
    for (const QString& part : t.split(notLetters, Qt::SkipEmptyParts))
        if (words.contains(part))
            return true;
    return false;
}

} // namespace

QString csvHeaderNamesExpected()
{
    return QStringLiteral("Date (or Day), Time, Open, High, Low, Close, Adj Close, Volume, "
                          "Open Interest (or OpenInt), Ticker, Per");
}

CsvHeader recogniseCsvHeader(const QStringList& fields, CloseColumn close)
{
    CsvHeader header;
    bool isHeader = false;
    for (const QString& f : fields)
        isHeader = isHeader || namesAColumn(f);
    if (!isHeader)
        return header;

    CsvColumns c;
    c.date = c.time = c.open = c.high = c.low = c.close = c.volume = c.openInterest = -1;
    QStringList unknown, twice;
    for (int i = 0; i < fields.size(); ++i) {
        int* slot = nullptr;
        switch (columnOf(fields[i])) {
        case Column::Date:
            slot = &c.date;
            break;
        case Column::Time:
            slot = &c.time;
            break;
        case Column::Open:
            slot = &c.open;
            break;
        case Column::High:
            slot = &c.high;
            break;
        case Column::Low:
            slot = &c.low;
            break;
        case Column::Close:
            slot = &c.close;
            break;
        case Column::AdjClose:
            slot = &c.adjClose;
            break;
        case Column::Volume:
            slot = &c.volume;
            break;
        case Column::OpenInterest:
            slot = &c.openInterest;
            break;
        case Column::Ticker:
            slot = &c.ticker;
            break;
        case Column::Period:
            slot = &c.period;
            break;
        case Column::None:
            break;
        }
        const QString shown = fields[i].trimmed();
        if (!slot)
            unknown << (shown.isEmpty() ? QStringLiteral("(an empty name)") : shown);
        else if (*slot >= 0)
            twice << shown;
        else
            *slot = i;
    }
    c.count = int(fields.size());
    header.columns = c;
    header.kind = CsvHeader::Unknown;
    const QString expected =
        QStringLiteral("; expected the names %1").arg(csvHeaderNamesExpected());
    if (!unknown.isEmpty()) {
        header.problem =
            QStringLiteral("unknown column %1 %2")
                .arg(unknown.size() == 1 ? QStringLiteral("name") : QStringLiteral("names"),
                     unknown.join(QStringLiteral(", "))) +
            expected;
        return header;
    }
    if (!twice.isEmpty()) {
        header.problem =
            QStringLiteral("the column %1 is named twice").arg(twice.join(QStringLiteral(", "))) +
            expected;
        return header;
    }
    if (close == CloseColumn::AdjClose) {
        if (c.adjClose < 0) {
            header.problem = QStringLiteral("no Adj Close column to take as the close");
            return header;
        }
        header.columns.close = c.adjClose;
    }
    QStringList missing;
    if (c.date < 0)
        missing << QStringLiteral("Date");
    if (c.high < 0)
        missing << QStringLiteral("High");
    if (c.low < 0)
        missing << QStringLiteral("Low");
    if (header.columns.close < 0)
        missing << QStringLiteral("Close");
    if (!missing.isEmpty()) {
        header.problem =
            QStringLiteral("no %1 column").arg(missing.join(QStringLiteral(", "))) + expected;
        return header;
    }
    header.kind = CsvHeader::Known;
    // The order a file without a header has: read by position as before, so that rows of that
    // order may also carry an open interest the header does not name.
    const bool positional = c.date == 0 && c.open == 1 && c.high == 2 && c.low == 3 &&
                            header.columns.close == 4 && c.volume == 5 && c.time < 0 &&
                            c.ticker < 0 && c.period < 0 && c.adjClose < 0 &&
                            (c.count == 6 || (c.count == 7 && c.openInterest == 6));
    if (positional)
        header.columns = CsvColumns();
    return header;
}

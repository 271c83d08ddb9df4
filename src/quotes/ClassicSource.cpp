// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassicSource.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

namespace {

QByteArray encoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

QString stripSlash(QString base)
{
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// The service writes ISO dates; older answers "5-Jan-24".
QDate rowDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    for (const char* format : {"d-MMM-yy", "d-MMM-yyyy"}) {
        d = QLocale::c().toDate(t, QString::fromLatin1(format));
        if (d.isValid()) {
            if (QString::fromLatin1(format).endsWith(QStringLiteral("-yy")) && d.year() < 1950)
                d = d.addYears(100); // two-digit years: 50..99 are the 1900s, 00..49 the 2000s
            return d;
        }
    }
    return {};
}

} // namespace

QUrl ClassicSource::historyRequest(const QString& symbol, const QDate& first,
                                   const QDate& last) const
{
    // Months are zero-based; the end of the range comes before its start.
    const QByteArray query =
        "?s=" + encoded(symbol.trimmed()) + "&d=" + QByteArray::number(last.month() - 1) +
        "&e=" + QByteArray::number(last.day()) + "&f=" + QByteArray::number(last.year()) +
        "&a=" + QByteArray::number(first.month() - 1) + "&b=" + QByteArray::number(first.day()) +
        "&c=" + QByteArray::number(first.year()) + "&ignore=.csv";
    return QUrl::fromEncoded(stripSlash(setting(description().addresses.first().key)).toUtf8() +
                                 "/table.csv" + query,
                             QUrl::StrictMode);
}

bool ClassicSource::parseAnswer(const QString& body, QuoteRecordList& records, const QDate& first,
                                const QDate& last, FetchFailure* failure)
{
    records.clear();
    auto fail = [&](FetchFailure::Kind kind, const QString& why) {
        records.clear();
        if (failure) {
            failure->kind = kind;
            failure->message = why;
        }
        return false;
    };
    if (body.trimmed().startsWith(u'<'))
        return fail(FetchFailure::BadAnswer, QStringLiteral("a web page, not quote data"));
    const QStringList lines = body.split(u'\n');
    bool header = true;
    int lineNumber = 0;
    QHash<QDate, qsizetype> rowOf; // where each day's row is in `records`
    for (QString line : lines) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (header) {
            header = false; // the column names, not looked at
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        const QStringList f = line.split(u',');
        if (f.size() != 7)
            return fail(FetchFailure::BadAnswer,
                        QStringLiteral("line %1 is not a quote row").arg(lineNumber));
        QuoteRecord r;
        bool ok[5] = {};
        r.date = rowDate(f[0]);
        r.open = f[1].trimmed().toDouble(&ok[0]);
        r.high = f[2].trimmed().toDouble(&ok[1]);
        r.low = f[3].trimmed().toDouble(&ok[2]);
        r.close = f[4].trimmed().toDouble(&ok[3]);
        r.volume = f[5].trimmed().toLongLong(&ok[4]);
        if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || !r.date.isValid())
            return fail(FetchFailure::BadAnswer,
                        QStringLiteral("line %1 does not read").arg(lineNumber));
        const QString problem = quoteRecordProblem(r);
        if (!problem.isEmpty())
            return fail(FetchFailure::BadAnswer, problem);
        // Rows outside the days asked for are not this answer's to store.
        if ((first.isValid() && r.date < first) || (last.isValid() && r.date > last))
            continue;
        // A day twice is kept once when both rows agree; otherwise neither can be trusted.
        const auto seen = rowOf.constFind(r.date);
        if (seen != rowOf.cend()) {
            if (!sameRecord(records.at(*seen), r))
                return fail(FetchFailure::BadAnswer,
                            QStringLiteral("line %1: %2 comes twice, with different figures")
                                .arg(lineNumber)
                                .arg(r.date.toString(Qt::ISODate)));
            continue;
        }
        rowOf.insert(r.date, records.size());
        records.append(r);
    }
    if (records.isEmpty())
        return fail(FetchFailure::NoRows,
                    QStringLiteral("the answer holds no rows for the days asked"));
    return true;
}

QuoteHistory ClassicSource::askHistory(const QString& symbol, const QDate& first, const QDate& last)
{
    return ask(historyRequest(symbol, first, last), [&](const QByteArray& body, QuoteHistory& got) {
        return parseAnswer(QString::fromUtf8(body), got.records, first, last, &got.failure);
    });
}

StockQuote ClassicSource::quoteClient() const
{
    StockQuote quote(services());
    quote.useChart = false;
    quote.fetch = fetch();
    return quote;
}

std::optional<QUrl> ClassicSource::quoteRequest(const QString& symbol) const
{
    return quoteClient().requestUrl(symbol);
}

CurrentQuoteAnswer ClassicSource::currentQuote(const QString& symbol, const QDate&)
{
    CurrentQuoteAnswer a;
    StockQuote quote = quoteClient();
    try {
        quote.setSymbol(symbol);
        a.quote = quote;
    } catch (const HttpError& e) {
        return CurrentQuoteAnswer::failed(e);
    }
    return a;
}

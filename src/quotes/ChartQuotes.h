// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FetchFailure.h"

#include "common/QuoteRecord.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The chart service's daily history (GET {base}/v8/finance/chart/{SYMBOL}?period1=..&period2=..
// &interval=1d&events=div%7Csplit&includePrePost=false, a JSON answer), read into the same
// records as the classic CSV service gives: newest first, dates as yyyy-mm-dd.
namespace ChartQuotes {

// The base addresses asked in turn: Services/ChartQuoteUrl may list several, separated by
// commas; a single query2 or query1 host is followed by the other one.
QStringList bases(const QString& setting);

// Whether an answer is JSON at all (an object or an array), rather than a web page or text.
bool looksLikeJson(const QByteArray& body);

// The request for a symbol (percent-encoded) and a range of days (asked a day wider on each side).
QUrl requestUrl(const QString& baseUrl, const QString& symbol, const QDate& first,
                const QDate& last);

// Reads an answer. Each bar's date is its calendar day in the exchange's time zone; bars with a
// null open, high, low or close are skipped, a missing volume is 0; prices are rounded to the
// answer's price hint; of two bars on one day the one stamped later is kept (the live bar of a
// market still open), and one stamp twice must be the same bar twice; days before `first` or
// after `last` are dropped (an invalid date drops nothing). false (with `failure` set) for an
// error answer (NotFound for an unknown symbol), a web page or other text instead of JSON
// (Blocked), an unreadable one, one of the wrong shape (a list that is not one, lists of
// different lengths, a value that is not a number), one stamp with two different bars or a
// value that cannot be stored (BadAnswer), or one without bars in the range (NoRows).
bool parseAnswer(const QByteArray& json, const QDate& first, const QDate& last,
                 QuoteRecordList& records, FetchFailure* failure = nullptr);

// The events an answer lists (events.splits, events.dividends), dated on the exchange's calendar
// like the bars and sorted by day. A split of `numerator`:`denominator` (4:1, or 1:10 for a
// reverse split) divides earlier prices by numerator / denominator. Events without a valid day or
// with a ratio that is not positive are left out.
struct Split
{
    QDate date;
    double numerator = 1;
    double denominator = 1;
    double factor() const { return numerator / denominator; }
    QString ratio() const; // "4:1"
};
struct Dividend
{
    QDate date;
    double amount = 0;
};
struct Events
{
    QList<Split> splits;
    QList<Dividend> dividends;
    int decimals = 2; // the answer's price hint: how its prices are rounded
    // Why the source could not list them when it asks for them apart from the bars ("host: HTTP
    // 500 Internal Server Error"); empty when it listed them.
    QString notListed;
};
// Events of an unreadable or error answer are empty.
Events parseEvents(const QByteArray& json);

// The current quote: the same request over the last week.
QUrl quoteRequestUrl(const QString& baseUrl, const QString& symbol, const QDate& today);

// The current quote an answer holds: the last price and its time (meta.regularMarketPrice and
// regularMarketTime, in the exchange's time zone), the change against the close before that
// day, and, when the market's day is `today`, the day's open (its bar), high, low and volume
// (meta.regularMarketDay*, else the bar). Absent values stay empty; valid is false for an error
// answer or one without a price, and `failure` says which (NoRows: a sound answer without a
// price, as for a symbol that has not traded).
struct CurrentQuote
{
    bool valid = false;
    FetchFailure failure;
    QString symbol;
    int decimals = 2;
    QDateTime time;
    std::optional<double> price, change, changePercent, open, high, low;
    std::optional<qint64> volume;
};
CurrentQuote parseCurrentQuote(const QByteArray& json, const QDate& today);

} // namespace ChartQuotes

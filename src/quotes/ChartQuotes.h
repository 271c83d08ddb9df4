#pragma once

#include "common/SharedValues.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

// The chart service's daily history (GET {base}/v8/finance/chart/{SYMBOL}?period1=..&period2=..
// &interval=1d&events=div%7Csplit&includePrePost=false, a JSON answer), read into the same
// records as the classic CSV service gives: newest first, dates as yyyy-mm-dd.
namespace ChartQuotes {

// The request for a symbol (percent-encoded) and a range of days.
QUrl RequestUrl(const QString& baseUrl, const QString& symbol, const QDate& first, const QDate& last);

// Reads an answer. Each bar's date is its calendar day in the exchange's time zone; bars with a
// missing open, high, low or close are skipped, a missing volume is 0; prices are rounded to the
// answer's price hint; of two bars on one day the later is kept; days after `last` are dropped.
// false (with `error` set) for an error answer, an unreadable one or one without bars.
bool ParseAnswer(const QByteArray& json, const QDate& last, QuoteRecordList& records, QString* error = nullptr);

} // namespace ChartQuotes

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartQuotes.h"
#include "FetchFailure.h"
#include "HttpClient.h"

#include "common/QuoteRecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

// Tiingo's end-of-day prices: GET {base}/tiingo/daily/{ticker}/prices?startDate=..&endDate=..
// with the account's token in an Authorization header, answered with a JSON array of days (or
// CSV with a header line). The raw prices go into the records; a day's splitFactor other than 1
// is a split on that day, its divCash a dividend.
namespace TiingoQuotes {

QUrl requestUrl(const QString& baseUrl, const QString& symbol, const QDate& first,
                const QDate& last);
// "Authorization: Token <token>": the token never goes into the address.
HttpHeaders requestHeaders(const QString& token);

// Reads an answer (JSON array, or CSV read by its header's column names), newest first, days
// outside `first`..`last` dropped. false with `failure` set: a web page or text that is neither
// (Blocked), an error object, a row that does not read or cannot be stored, or a day twice with
// different figures (BadAnswer; the same row twice is kept once), no day in the range (NoRows).
// `events` gets the splits and dividends of the days kept.
bool parseAnswer(const QByteArray& body, const QDate& first, const QDate& last,
                 QuoteRecordList& records, ChartQuotes::Events& events,
                 FetchFailure* failure = nullptr);

} // namespace TiingoQuotes

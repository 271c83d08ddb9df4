// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartQuotes.h"
#include "FetchFailure.h"
#include "QuoteSourceOptions.h"

#include "common/SharedValues.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// Fetches the daily history of one symbol from the historical-quote CSV service
// (GET {base}/table.csv?s=...&d=..&e=..&f=..&a=..&b=..&c=..&ignore=.csv) and returns its
// records, in the order of the answer (the service writes newest first), rows dated outside the
// asked range dropped.
//
// The chart service and Tiingo are asked the same way (see ChartQuotes and TiingoQuotes).
//
// DownloadStatus: 0 = the records are valid; 2 = no data (request failed, an answer without a
// row for the days asked, or a row that does not read or cannot be stored); Failure says which.
// No exception leaves DownloadDailyQuotes.
class DailyQuotes
{
public:
    // `source` empty: the first of the services' sources.
    explicit DailyQuotes(const QuoteServices& services = QuoteServices::fromSettings(),
                         const QString& source = {});

    QuoteRecordList downloadDailyQuotes(const QString& symbol, const QDate& FirstDate,
                                        const QDate& LastDate);
    qint16 DownloadStatus = 0;
    FetchFailure Failure;

    // Which service is asked: "chart", "tiingo" or "classic" (the records are the same: newest
    // first).
    QString source;
    bool useChart() const { return source == u"chart"; }
    bool useTiingo() const { return source == u"tiingo"; }
    // Base address (scheme, host, optional port) of the classic service.
    QString baseUrl;
    // The chart service's base addresses (one, or several separated by commas, asked in turn).
    QString chartUrl;
    QString tiingoUrl;
    QString tiingoToken;
    HttpOptions http;

    // How a request is made: HttpGet unless the caller keeps its own (the download's prefetching).
    std::function<QString(const QUrl&, const HttpHeaders&)> fetch;

    // The last call's chart answer as received (empty for the other sources or a failure):
    // the current quote of the same service is read from it.
    QByteArray ChartAnswer;
    // The splits and dividends of the last answer (the classic service lists none).
    ChartQuotes::Events Events;

    // The classic service's request for a symbol and range, as sent.
    QUrl requestUrl(const QString& symbol, const QDate& first, const QDate& last) const;
    // The request of the source in use (for the chart service: at the base address that answered
    // last), and the headers it goes with.
    QUrl historyRequestUrl(const QString& symbol, const QDate& first, const QDate& last) const;
    HttpHeaders requestHeaders() const;

    // Reads a CSV answer (header line, then Date,Open,High,Low,Close,Volume,Adj Close rows;
    // LF or CR LF line ends, last line end optional), keeping rows from `first` to `last` (an
    // invalid date bounds nothing). false with `failure` set when a row does not read or cannot
    // be stored, or a day comes twice with different figures (BadAnswer; the same row twice is
    // kept once), or no row is left (NoRows).
    static bool parseAnswer(const QString& body, QuoteRecordList& records, const QDate& first = {},
                            const QDate& last = {}, FetchFailure* failure = nullptr);

private:
    QStringList chartBases() const;
    QString get(const QUrl& url);
    QString m_chartBase; // the chart base address that answered last
};

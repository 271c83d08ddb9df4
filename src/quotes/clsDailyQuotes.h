#pragma once

#include "common/SharedValues.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>

// Fetches the daily history of one symbol from the historical-quote CSV service
// (GET {base}/table.csv?s=...&d=..&e=..&f=..&a=..&b=..&c=..&ignore=.csv) into
// Shared().QuoteRecords, rows in the order of the answer (the service writes newest first).
//
// DownloadStatus: 0 = the records are valid; 2 = no data (request failed, an answer without a
// complete row, or a row that does not read). No exception leaves DownloadDailyQuotes. Each call
// empties QuoteRecords first, so the records of an earlier call are never taken for this one.
class clsDailyQuotes
{
public:
    clsDailyQuotes();

    void DownloadDailyQuotes(const QString& Symbol, const QDate& FirstDate, const QDate& LastDate);
    qint16 DownloadStatus = 0;

    // Base address (scheme, host, optional port); the setting Services/HistoricalQuoteUrl.
    QString baseUrl;
    // With Services/Source "chart" the history comes from the chart service at chartUrl instead
    // (the records are the same: newest first, yyyy-mm-dd dates).
    bool useChart = false;
    QString chartUrl;

    // How a request is made: HttpGet unless the caller keeps its own (the download's prefetching).
    std::function<QString(const QUrl&)> fetch;

    // The HTTP status of the last call's refused answer (404, 429...), 0 when there was none.
    int HttpStatus = 0;
    // The last call's chart answer as received (empty for the classic service or a failure):
    // the current quote of the same service is read from it.
    QByteArray ChartAnswer;

    // The classic service's request for a symbol and range, as sent.
    QUrl requestUrl(const QString& symbol, const QDate& first, const QDate& last) const;
    // The request of the source in use.
    QUrl historyRequestUrl(const QString& symbol, const QDate& first, const QDate& last) const;

    // Reads a CSV answer (header line, then Date,Open,High,Low,Close,Volume,Adj Close rows;
    // LF or CR LF line ends, last line end optional). false when no complete row was read or a
    // row does not read.
    static bool parseAnswer(const QString& body, QuoteRecordList& records);
};

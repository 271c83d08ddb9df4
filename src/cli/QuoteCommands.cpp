#include "QuoteCommands.h"

#include "StoreCommands.h"

#include "common/SharedValues.h"
#include "quotes/HttpClient.h"
#include "quotes/QuoteSourceOptions.h"
#include "quotes/clsDailyQuotes.h"
#include "quotes/clsStockQuote.h"

namespace cli {

int history(const QString& symbol, const QDate& from, const QDate& to, const QString& baseUrl,
            QTextStream& out, QTextStream& err, const QString& source, const QString& chartUrl)
{
    clsDailyQuotes daily;
    QuoteSourceOptions{source, baseUrl, {}, chartUrl}.applyTo(daily);
    daily.DownloadDailyQuotes(symbol, from, to);
    if (daily.DownloadStatus != 0) {
        err << "tarnwick-cli: no data for " << symbol.trimmed() << " from "
            << daily.historyRequestUrl(symbol, from, to).toString() << '\n';
        return 1;
    }
    out << "date,open,high,low,close,volume\n";
    for (const QuoteRecord& r : Shared().QuoteRecords)
        out << r.Date << ',' << number(r.Open) << ',' << number(r.High) << ',' << number(r.Low)
            << ',' << number(r.Close) << ',' << r.Volume << '\n';
    return 0;
}

int quote(const QString& symbol, const QString& baseUrl, QTextStream& out, QTextStream& err,
          const QString& source, const QString& chartUrl)
{
    clsStockQuote q;
    QuoteSourceOptions{source, {}, baseUrl, chartUrl}.applyTo(q);
    try {
        q.setSymbol(symbol);
    } catch (const HttpError& e) {
        err << "tarnwick-cli: " << e.description() << '\n';
        return 1;
    }
    out << "Symbol=" << q.Symbol() << "\nQuote=" << q.Quote() << "\nLastTradeDate=" << q.LastTradeDate()
        << "\nLastTradeTime=" << q.LastTradeTime() << "\nChange=" << q.Change()
        << "\nPercentageChange=" << q.PercentageChange() << "\nOpening=" << q.Opening()
        << "\nDayHigh=" << q.DayHigh() << "\nDayLow=" << q.DayLow() << "\nBid=" << q.Bid()
        << "\nAsk=" << q.Ask() << "\nVolume=" << q.Volume() << '\n';
    return 0;
}

} // namespace cli

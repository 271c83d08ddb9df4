#include "QuoteCommands.h"

#include "StoreCommands.h"

#include "common/SharedValues.h"
#include "quotes/ChartQuotes.h"
#include "quotes/HttpClient.h"
#include "quotes/QuoteSourceOptions.h"
#include "quotes/clsDailyQuotes.h"
#include "quotes/clsStockQuote.h"

namespace cli {

int history(const QString& symbol, const QDate& from, const QDate& to, const QString& baseUrl,
            QTextStream& out, QTextStream& err, const QString& source, const QString& chartUrl,
            bool events)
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
    if (events) {
        // Only the chart service has events; the range is cut as the bars are.
        const ChartQuotes::Events e = ChartQuotes::ParseEvents(daily.ChartAnswer);
        auto inRange = [&](const QDate& d) { return d >= from && d <= to; };
        for (const ChartQuotes::Split& s : e.splits)
            if (inRange(s.date))
                out << "split," << s.date.toString(Qt::ISODate) << ',' << s.ratio() << '\n';
        for (const ChartQuotes::Dividend& d : e.dividends)
            if (inRange(d.date))
                out << "dividend," << d.date.toString(Qt::ISODate) << ',' << number(d.amount)
                    << '\n';
    }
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

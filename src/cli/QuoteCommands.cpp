// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteCommands.h"

#include "StoreCommands.h"

#include "common/Clock.h"
#include "common/QuoteRecord.h"
#include "download/DownloadRun.h"
#include "quotes/ChartQuotes.h"
#include "quotes/HttpClient.h"
#include "quotes/QuoteSource.h"
#include "quotes/QuoteSources.h"
#include "quotes/StockQuote.h"

namespace cli {

namespace {

// 4 when the service could not be reached or gave nothing usable, else 1.
int failed(const FetchFailure& failure)
{
    return Reason::from(failure).serviceFailure() ? 4 : 1;
}

// The source of the current quote: the run's first when it serves one, else the first that does.
QString quoteSourceName(const QStringList& runSources)
{
    if (const QuoteSourceInfo* first = QuoteSources::find(runSources.value(0));
        first && first->servesCurrentQuote())
        return first->name;
    for (const QuoteSourceInfo& s : QuoteSources::all())
        if (s.servesCurrentQuote())
            return s.name;
    return {};
}

} // namespace

int history(const QString& symbol, const QDate& from, const QDate& to,
            const QuoteSourceOptions& sources, bool events, QTextStream& out, QTextStream& err)
{
    const QuoteServices services = QuoteServices::fromSettings().with(sources);
    const std::unique_ptr<QuoteSource> daily =
        QuoteSources::create(services.sources.value(0), services);
    const QuoteHistory answer = daily->history(symbol, from, to);
    const QuoteRecordList& records = answer.records;
    if (answer.failure.failed()) {
        const Reason reason = Reason::from(answer.failure);
        err << "tarnwick-cli: no data for " << symbol.trimmed() << ": "
            << (reason.kind == Reason::None ? answer.failure.message : reason.text()) << " ("
            << daily->historyRequest(symbol, from, to).toString() << ")\n";
        return failed(answer.failure);
    }
    out << "date,open,high,low,close,volume\n";
    for (const QuoteRecord& r : records)
        out << r.date.toString(Qt::ISODate) << ',' << number(r.open) << ',' << number(r.high) << ','
            << number(r.low) << ',' << number(r.close) << ',' << r.volume << '\n';
    if (events) {
        // A source without events lists none; the range is cut as the bars are.
        const ChartQuotes::Events& e = answer.events;
        auto inRange = [&](const QDate& d) { return d >= from && d <= to; };
        for (const ChartQuotes::Split& s : e.splits)
            if (inRange(s.date))
                out << "split," << s.date.toString(Qt::ISODate) << ',' << s.ratio() << '\n';
        for (const ChartQuotes::Dividend& d : e.dividends)
            if (inRange(d.date))
                out << "dividend," << d.date.toString(Qt::ISODate) << ',' << number(d.amount)
                    << '\n';
        // The rows stand without them; the user is told that none could be listed, and why.
        if (!e.notListed.isEmpty())
            err << "tarnwick-cli: " << symbol.trimmed()
                << ": splits could not be read: " << e.notListed << '\n';
    }
    return 0;
}

int quote(const QString& symbol, const QuoteSourceOptions& sources, QTextStream& out,
          QTextStream& err)
{
    const QuoteServices services = QuoteServices::fromSettings().with(sources);
    const std::unique_ptr<QuoteSource> source =
        QuoteSources::create(quoteSourceName(services.sources), services);
    const CurrentQuoteAnswer answer = source->currentQuote(symbol, Clock::today());
    if (answer.failure.failed()) {
        err << "tarnwick-cli: no quote for " << symbol.trimmed() << ": "
            << Reason::from(answer.failure).text() << " (" << answer.description << ")\n";
        return failed(answer.failure);
    }
    if (!answer.quote) {
        err << "tarnwick-cli: no quote for " << symbol.trimmed() << ": " << source->name()
            << " gave no current quote\n";
        return 1;
    }
    const StockQuote& q = *answer.quote;
    // An answer without a price is no quote: printing the empty fields would read as one.
    if (q.failure.failed()) {
        const Reason reason = Reason::from(q.failure);
        const QString who =
            q.failure.host.isEmpty() ? QStringLiteral("the quote service") : q.failure.host;
        err << "tarnwick-cli: no quote for " << symbol.trimmed() << ": "
            << (reason.kind == Reason::None ? who + QStringLiteral(": ") + q.failure.message
                                            : reason.text())
            << '\n';
        return failed(q.failure);
    }
    out << "Symbol=" << q.symbol() << "\nQuote=" << q.quote()
        << "\nLastTradeDate=" << q.lastTradeDate() << "\nLastTradeTime=" << q.lastTradeTime()
        << "\nChange=" << q.change() << "\nPercentageChange=" << q.percentageChange()
        << "\nOpening=" << q.opening() << "\nDayHigh=" << q.dayHigh() << "\nDayLow=" << q.dayLow()
        << "\nBid=" << q.bid() << "\nAsk=" << q.ask() << "\nVolume=" << q.volume() << '\n';
    return 0;
}

} // namespace cli

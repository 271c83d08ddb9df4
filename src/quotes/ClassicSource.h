// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSource.h"

// The two classic CSV services: the history from the historical-quote service
// (GET {base}/table.csv?s=...&d=..&e=..&f=..&a=..&b=..&c=..&ignore=.csv, newest first) and the
// current quote from the current-quote service (StockQuote). It lists no splits or dividends.
class ClassicSource : public QuoteSource
{
public:
    static const QuoteSourceInfo& description()
    {
        static const QuoteSourceInfo info = [] {
            QuoteSourceInfo i;
            i.name = QStringLiteral("classic");
            i.caption = QStringLiteral("Classic CSV service");
            QuoteSourceSetting history;
            history.key = QStringLiteral("HistoricalQuoteUrl");
            history.defaultValue = QStringLiteral("http://ichart.finance.yahoo.com");
            history.option = QStringLiteral("history-url");
            history.optionHelp = QStringLiteral("Base address of the classic history service "
                                                "(implies --source classic).");
            history.use = QuoteSourceSetting::History;
            QuoteSourceSetting quote;
            quote.key = QStringLiteral("CurrentQuoteUrl");
            quote.defaultValue = QStringLiteral("http://download.finance.yahoo.com");
            quote.option = QStringLiteral("quote-url");
            quote.optionHelp = QStringLiteral("Base address of the classic current-quote service "
                                              "(implies --source classic).");
            quote.use = QuoteSourceSetting::CurrentQuote;
            i.addresses = {history, quote};
            return i;
        }();
        return info;
    }

    using QuoteSource::QuoteSource;
    const QuoteSourceInfo& info() const override { return description(); }

    QuoteHistory askHistory(const QString& symbol, const QDate& first, const QDate& last) override;
    // Its own request to the current-quote service.
    CurrentQuoteAnswer currentQuote(const QString& symbol, const QDate& today) override;
    QUrl historyRequest(const QString& symbol, const QDate& first,
                        const QDate& last) const override;
    std::optional<QUrl> quoteRequest(const QString& symbol) const override;

    // Reads a CSV answer (header line, then Date,Open,High,Low,Close,Volume,Adj Close rows;
    // LF or CR LF line ends, last line end optional), keeping rows from `first` to `last` (an
    // invalid date bounds nothing). false with `failure` set when a row does not read or cannot
    // be stored, or a day comes twice with different figures (BadAnswer; the same row twice is
    // kept once), or no row is left (NoRows).
    static bool parseAnswer(const QString& body, QuoteRecordList& records, const QDate& first = {},
                            const QDate& last = {}, FetchFailure* failure = nullptr);

private:
    StockQuote quoteClient() const;
};

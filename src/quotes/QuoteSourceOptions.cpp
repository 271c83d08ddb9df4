// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteSourceOptions.h"

#include "DailyQuotes.h"
#include "StockQuote.h"

#include "common/SettingsStore.h"

namespace {
QStringList sourceList(const QString& text)
{
    QStringList names;
    Config::parseQuoteSources(text, names);
    return names;
}
} // namespace

void QuoteSourceOptions::applyTo(DailyQuotes& daily) const
{
    if (!sourceList(source).isEmpty())
        daily.source = sourceList(source).first();
    if (!historyUrl.isEmpty())
        daily.baseUrl = historyUrl;
    if (!chartUrl.isEmpty())
        daily.chartUrl = chartUrl;
    if (!tiingoUrl.isEmpty())
        daily.tiingoUrl = tiingoUrl;
}

void QuoteSourceOptions::applyTo(StockQuote& quote) const
{
    if (!sourceList(source).isEmpty())
        quote.useChart = sourceList(source).first() == u"chart";
    if (!quoteUrl.isEmpty())
        quote.baseUrl = quoteUrl;
    if (!chartUrl.isEmpty())
        quote.chartUrl = chartUrl;
}

QuoteServices QuoteServices::fromSettings()
{
    return {Config::quoteSources(),         Config::chartQuoteUrl(), Config::historicalQuoteUrl(),
            Config::currentQuoteUrl(),      Config::tiingoUrl(),     Config::tiingoToken(),
            NetworkSettings::fromSettings()};
}

QuoteServices QuoteServices::with(const QuoteSourceOptions& o) const
{
    QuoteServices s = *this;
    if (!sourceList(o.source).isEmpty())
        s.sources = sourceList(o.source);
    if (!o.chartUrl.isEmpty())
        s.chartUrl = o.chartUrl;
    if (!o.historyUrl.isEmpty())
        s.historyUrl = o.historyUrl;
    if (!o.quoteUrl.isEmpty())
        s.quoteUrl = o.quoteUrl;
    if (!o.tiingoUrl.isEmpty())
        s.tiingoUrl = o.tiingoUrl;
    return s;
}

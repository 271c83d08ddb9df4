#include "QuoteSourceOptions.h"

#include "clsDailyQuotes.h"
#include "clsStockQuote.h"

#include "common/SettingsStore.h"

void QuoteSourceOptions::applyTo(clsDailyQuotes& daily) const
{
    if (!source.isEmpty())
        daily.useChart = source == u"chart";
    if (!historyUrl.isEmpty())
        daily.baseUrl = historyUrl;
    if (!chartUrl.isEmpty())
        daily.chartUrl = chartUrl;
}

void QuoteSourceOptions::applyTo(clsStockQuote& quote) const
{
    if (!source.isEmpty())
        quote.useChart = source == u"chart";
    if (!quoteUrl.isEmpty())
        quote.baseUrl = quoteUrl;
    if (!chartUrl.isEmpty())
        quote.chartUrl = chartUrl;
}

QuoteServices QuoteServices::fromSettings()
{
    return {Config::QuoteSource() == u"chart", Config::ChartQuoteUrl(),
            Config::HistoricalQuoteUrl(), Config::CurrentQuoteUrl(),
            NetworkSettings::fromSettings()};
}

QuoteServices QuoteServices::with(const QuoteSourceOptions& o) const
{
    QuoteServices s = *this;
    if (!o.source.isEmpty())
        s.chart = o.source == u"chart";
    if (!o.chartUrl.isEmpty())
        s.chartUrl = o.chartUrl;
    if (!o.historyUrl.isEmpty())
        s.historyUrl = o.historyUrl;
    if (!o.quoteUrl.isEmpty())
        s.quoteUrl = o.quoteUrl;
    return s;
}

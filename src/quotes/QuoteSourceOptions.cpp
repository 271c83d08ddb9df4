#include "QuoteSourceOptions.h"

#include "clsDailyQuotes.h"
#include "clsStockQuote.h"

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

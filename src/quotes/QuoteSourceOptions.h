#pragma once

#include <QString>

class clsDailyQuotes;
class clsStockQuote;

// One run's choice of quote service over the settings (the command line's --source, --chart-url,
// --history-url, --quote-url; the download's own addresses). An empty text keeps the setting.
// History and current quote always get the same source.
struct QuoteSourceOptions
{
    QString source; // "chart" or "classic"
    QString historyUrl;
    QString quoteUrl;
    QString chartUrl;

    void applyTo(clsDailyQuotes& daily) const;
    void applyTo(clsStockQuote& quote) const;
};

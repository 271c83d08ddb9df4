#pragma once

#include "HttpClient.h"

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

// The quote services and network settings a run uses, read from the settings once and handed to
// the clients, so no request reads the settings file.
struct QuoteServices
{
    bool chart = true; // the chart service, else the two classic CSV services
    QString chartUrl;
    QString historyUrl;
    QString quoteUrl;
    HttpOptions http;

    static QuoteServices fromSettings();
    QuoteServices with(const QuoteSourceOptions& overrides) const;
};

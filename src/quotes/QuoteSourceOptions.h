// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"

#include <QString>
#include <QStringList>

class DailyQuotes;
class StockQuote;

// One run's choice of quote service over the settings (the command line's --source, --chart-url,
// --history-url, --quote-url; the download's own addresses). An empty text keeps the setting.
// History and current quote always get the same source.
struct QuoteSourceOptions
{
    QString source; // "chart", "tiingo", "classic", or several in turn: "chart,tiingo"
    QString historyUrl;
    QString quoteUrl;
    QString chartUrl;
    QString tiingoUrl;

    void applyTo(DailyQuotes& daily) const;
    void applyTo(StockQuote& quote) const;
};

// The quote services and network settings a run uses, read from the settings once and handed to
// the clients, so no request reads the settings file.
struct QuoteServices
{
    // The sources asked in turn for each security: "chart" (the chart service), "tiingo",
    // "classic" (the two classic CSV services). A single-source client takes the first.
    QStringList sources{QStringLiteral("chart")};
    QString chartUrl;
    QString historyUrl;
    QString quoteUrl;
    QString tiingoUrl;
    QString tiingoToken; // never shown or logged
    HttpOptions http;

    static QuoteServices fromSettings();
    QuoteServices with(const QuoteSourceOptions& overrides) const;
};

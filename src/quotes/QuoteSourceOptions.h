// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"

#include <QHash>
#include <QString>
#include <QStringList>

// One run's choice of quote service over the settings (the command line's --source and address
// options; the download's own addresses). An empty text keeps the setting.
struct QuoteSourceOptions
{
    QString source; // a source, or several in turn: "chart,tiingo"
    // Addresses by the key of the setting they replace ("ChartQuoteUrl").
    QHash<QString, QString> addresses;

    // From the command line's options: addresses by option name ("chart-url").
    static QuoteSourceOptions fromOptions(const QString& source,
                                          const QHash<QString, QString>& byOption);
};

// The quote services and network settings a run uses, read from the settings once and handed to
// the sources, so no request reads the settings file.
struct QuoteServices
{
    // The sources asked in turn for each security (QuoteSources). A single-source client takes
    // the first.
    QStringList sources{QStringLiteral("chart")};
    // Every source's addresses and account key, by their keys under Services; the keys are never
    // shown or logged.
    QHash<QString, QString> settings;
    HttpOptions http;

    QString setting(const QString& key) const { return settings.value(key); }
    static QuoteServices fromSettings();
    QuoteServices with(const QuoteSourceOptions& overrides) const;
};

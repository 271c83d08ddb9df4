// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HttpClient.h"
#include "QuoteSourceOptions.h"

#include <QHash>
#include <QString>
#include <QStringList>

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

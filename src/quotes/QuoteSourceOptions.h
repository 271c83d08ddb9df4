// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// One run's choice of quote sources and addresses over the settings: the command line's --source
// and address options, the download's own addresses. Qt Core only, so that the command line
// checks and carries it without the network client. An empty text keeps the setting.
struct QuoteSourceOptions
{
    QString source; // a source, or several in turn: "chart,tiingo"; "": Services/Sources
    // Addresses by the key of the setting they replace ("ChartQuoteUrl").
    QHash<QString, QString> addresses;

    // From the command line's options: addresses by option name ("chart-url").
    static QuoteSourceOptions fromOptions(const QString& source,
                                          const QHash<QString, QString>& byOption);
};

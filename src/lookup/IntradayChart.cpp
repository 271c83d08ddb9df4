// SPDX-License-Identifier: GPL-3.0-or-later
#include "IntradayChart.h"

#include "common/SettingsStore.h"
#include "ui/UrlOpener.h"

#include <QUrl>

QString IntradayChart::addressFor(const QString& symbol, int market)
{
    QString address = Config::IntradayChartUrl();
    address.replace(QStringLiteral("{symbol}"),
                    QString::fromLatin1(QUrl::toPercentEncoding(symbol.trimmed())));
    address.replace(QStringLiteral("{market}"), QString::number(market));
    return address;
}

bool IntradayChart::ShowIntradayChart(const QString& symbol, int market)
{
    if (symbol.trimmed().isEmpty())
        return false;
    return OpenUrl(QUrl(addressFor(symbol, market), QUrl::StrictMode));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "IntradayChart.h"

#include "common/SettingsStore.h"
#include "ui/UrlOpener.h"

#include <QUrl>

QString IntradayChart::addressFor(const QString& symbol, int market)
{
    QString address = Config::intradayChartUrl();
    address.replace(QStringLiteral("{symbol}"),
                    QString::fromLatin1(QUrl::toPercentEncoding(symbol.trimmed())));
    address.replace(QStringLiteral("{market}"), QString::number(market));
    return address;
}

bool IntradayChart::showIntradayChart(const QString& symbol, int market)
{
    if (symbol.trimmed().isEmpty())
        return false;
    return openUrl(QUrl(addressFor(symbol, market), QUrl::StrictMode));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The intraday chart of a symbol: the quote service's chart page in the user's browser, from the
// setting Web/IntradayChartUrl ("{symbol}" is replaced by the percent-encoded symbol, "{market}"
// by the market code). Market code 16 is the one the datasheet passes (the Indian market in the
// chart service this comes from); pages without {market} ignore it.
class IntradayChart
{
public:
    // false when there is no symbol or the browser could not be started.
    bool showIntradayChart(const QString& symbol, int market);

    // The address for a symbol and market.
    static QString addressFor(const QString& symbol, int market);
};

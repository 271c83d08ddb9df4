// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSource.h"

#include <QByteArray>
#include <QDate>

// Massive's grouped daily answer: every US security's bar of one market day,
// {"status":"OK","resultsCount":N,"results":[{"T":"AAPL","o":..,"h":..,"l":..,"c":..,
// "v":..,"t":..},...]}.
namespace MassiveGrouped {

// The grouped answer for `day` into `out` (tickers in the chart service's form). An answer
// without bars is NoRows. Refused whole (BadAnswer, nothing kept) when it is cut short or of
// the wrong shape, holds another day's bar, a ticker twice, a price that is negative or not a
// number, or fewer bars than it counts: one unsound part leaves every bar of it in doubt. A bar
// that cannot be stored as a day (its close outside its range, a zero price) is left out alone:
// that security is then asked for by itself.
bool read(const QByteArray& body, const QDate& day, MarketDay& out);

} // namespace MassiveGrouped

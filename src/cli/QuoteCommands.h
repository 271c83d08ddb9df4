// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/QuoteSourceOptions.h"

#include <QDate>
#include <QString>
#include <QTextStream>

// The quote-service subcommands, for checking a quote source from a terminal. The sources and
// addresses not given are the configured ones.
namespace cli {

// The parsed records as CSV date,open,high,low,close,volume (dates as the service wrote them);
// exit 1 with a message when the service gives no data. With `events`, the answer's splits and
// dividends follow the rows (split,2024-06-10,10:1 and dividend,2024-05-10,0.13).
int history(const QString& symbol, const QDate& from, const QDate& to,
            const QuoteSourceOptions& sources, bool events, QTextStream& out, QTextStream& err);

// The twelve properties of the current quote as name=value lines, from the first source of the
// run when it serves a current quote, else from the first registered source that does.
int quote(const QString& symbol, const QuoteSourceOptions& sources, QTextStream& out,
          QTextStream& err);

} // namespace cli

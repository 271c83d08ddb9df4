// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QTextStream>

// The quote-service subcommands, for checking a quote source from a terminal. An empty base URL
// means the configured one.
namespace cli {

// The parsed records as CSV date,open,high,low,close,volume (dates as the service wrote them);
// exit 1 with a message when the service gives no data. With `events`, the answer's splits and
// dividends follow the rows (split,2024-06-10,10:1 and dividend,2024-05-10,0.13).
int history(const QString& symbol, const QDate& from, const QDate& to, const QString& baseUrl,
            QTextStream& out, QTextStream& err, const QString& source = {},
            const QString& chartUrl = {}, bool events = false, const QString& tiingoUrl = {});

// The twelve properties of the current quote as name=value lines.
int quote(const QString& symbol, const QString& baseUrl, QTextStream& out, QTextStream& err,
          const QString& source = {}, const QString& chartUrl = {});

} // namespace cli

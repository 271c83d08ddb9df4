// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSource.h"

// Tiingo's end-of-day prices (TiingoQuotes), asked with the account's token. Without a token, or
// when the token is refused, the failure is KeyRefused. It holds no quote for the day in progress.
class TiingoSource : public QuoteSource
{
public:
    static const QuoteSourceInfo& description()
    {
        // The free account: 50 requests an hour, 1000 a day.
        static const QuoteSourceInfo info{
            QStringLiteral("tiingo"),
            QStringLiteral("Tiingo (needs a token)"),
            {{QStringLiteral("TiingoUrl"), QStringLiteral("https://api.tiingo.com"),
              QStringLiteral("tiingo-url"), false}},
            {QStringLiteral("TiingoToken"), QString(), QString(), false},
            {0, 50, 1000},
            false,
            nullptr,
            nullptr};
        return info;
    }

    using QuoteSource::QuoteSource;
    const QuoteSourceInfo& info() const override { return description(); }

    QuoteHistory askHistory(const QString& symbol, const QDate& first, const QDate& last) override;
    CurrentQuoteAnswer currentQuote(const QString& symbol, const QDate& today) override;
    QUrl historyRequest(const QString& symbol, const QDate& first,
                        const QDate& last) const override;
    HttpHeaders requestHeaders() const override;

private:
    QString token() const { return setting(description().accountKey.key).trimmed(); }
    QString baseUrl() const { return setting(description().addresses.first().key); }
};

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
        // The free account: 50 requests an hour, 1000 a day, 500 symbols a month.
        static const QuoteSourceInfo info = [] {
            QuoteSourceInfo i;
            i.name = QStringLiteral("tiingo");
            i.caption = QStringLiteral("Tiingo (needs a token)");
            QuoteSourceSetting address;
            address.key = QStringLiteral("TiingoUrl");
            address.defaultValue = QStringLiteral("https://api.tiingo.com");
            address.option = QStringLiteral("tiingo-url");
            address.optionHelp = QStringLiteral("Base address of Tiingo (the token is the setting "
                                                "Services/TiingoToken).");
            address.use = QuoteSourceSetting::History;
            i.addresses = {address};
            i.accountKey.key = QStringLiteral("TiingoToken");
            i.keyCaption = QStringLiteral("Tiingo token");
            i.limits.perHour = 50;
            i.limits.perDay = 1000;
            i.limits.symbolsPerMonth = 500;
            return i;
        }();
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

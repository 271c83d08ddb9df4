// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSource.h"

#include <functional>

// Massive's daily bars: GET {base}/v2/aggs/ticker/{ticker}/range/1/day/{from}/{to}?adjusted=false
// &sort=asc with the account's key in an Authorization header, answered with JSON whose results
// hold one bar a day (t, o, h, l, c, v) and, when there is more, a next_url. After bars, the
// splits of the same days: GET {base}/v3/reference/splits?ticker=..&execution_date.gte=..
// &execution_date.lte=.., whose results hold execution_date, split_from and split_to (1 and 2 for
// a 2-for-1 split), paged the same way. Massive knows US securities only: a symbol of another
// exchange is not asked. It has no quote for the day in progress on its free plan.
class MassiveSource : public QuoteSource
{
public:
    static const QuoteSourceInfo& description()
    {
        // The free plan: 5 requests a minute.
        static const QuoteSourceInfo info = [] {
            QuoteSourceInfo i;
            i.name = QStringLiteral("massive");
            i.caption = QStringLiteral("Massive (needs a key)");
            QuoteSourceSetting address;
            address.key = QStringLiteral("MassiveUrl");
            address.defaultValue = QStringLiteral("https://api.massive.com");
            address.option = QStringLiteral("massive-url");
            address.optionHelp = QStringLiteral("Base address of Massive (the key is the setting "
                                                "Services/MassiveKey).");
            address.use = QuoteSourceSetting::History;
            i.addresses = {address};
            i.accountKey.key = QStringLiteral("MassiveKey");
            i.keyCaption = QStringLiteral("Massive key");
            i.limits.perMinute = 5;
            i.servesWholeMarketDays = true;
            i.toSourceSymbol = [](const QString& s) { return QString(s).replace(u'-', u'.'); };
            i.toChartSymbol = [](const QString& s) { return QString(s).replace(u'.', u'-'); };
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
    // Every US security's bars of one market day in one request (the grouped daily).
    bool serves(const QString& symbol) const override { return isUsSymbol(symbol); }
    bool servesMarketDayOf(const QString& symbol) const override;
    std::optional<QUrl> marketDayRequest(const QDate& day) const override;
    MarketDay marketDay(const QDate& day) override;
    // The splits request that follows the bars of a history.
    QUrl splitsRequest(const QString& symbol, const QDate& first, const QDate& last) const;

    // Whether a symbol in the chart service's form is a US security: another exchange's has a
    // suffix ("BHP.AX"), an index a leading "^", a currency or future an "=".
    static bool isUsSymbol(const QString& chartSymbol);
    // The market day of a bar stamped `msecs`: a daily bar is stamped at midnight in New York or
    // at its 4 PM close, or at 9 PM there on the evening before when its overnight session opens
    // then.
    static QDate barDate(qint64 msecs);

private:
    // Reads one page: false with the failure set when it is not a sound one, else the page's
    // next address (empty on the last page).
    using PageReader = std::function<bool(const QByteArray&, QString& next, FetchFailure&)>;
    // `url` and each next page its answers name; the failure of the first that fails.
    QuoteHistory askPages(QUrl url, const PageReader& read);
    // The splits of the days asked; a failed request gives none, and says why.
    ChartQuotes::Events askSplits(const QString& symbol, const QDate& first, const QDate& last);
    QString key() const { return setting(description().accountKey.key).trimmed(); }
    QString baseUrl() const { return setting(description().addresses.first().key); }
};

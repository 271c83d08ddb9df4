// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSource.h"

#include <QByteArray>
#include <QStringList>

// The chart service (ChartQuotes): history and current quote in one JSON answer, under more
// than one host. A host that turns us away or cannot be reached is followed by the next; the one
// that answered last is asked first.
class ChartSource : public QuoteSource
{
public:
    static const QuoteSourceInfo& description()
    {
        static const QuoteSourceInfo info{
            QStringLiteral("chart"),
            QStringLiteral("Chart service"),
            {{QStringLiteral("ChartQuoteUrl"), QStringLiteral("https://query2.finance.yahoo.com"),
              QStringLiteral("chart-url"), true}},
            {},
            {},
            false,
            nullptr,
            nullptr};
        return info;
    }

    using QuoteSource::QuoteSource;
    const QuoteSourceInfo& info() const override { return description(); }

    QuoteHistory askHistory(const QString& symbol, const QDate& first, const QDate& last) override;
    // Read from the last history answer: no second request.
    CurrentQuoteAnswer currentQuote(const QString& symbol, const QDate& today) override;
    // At the host that answered last.
    QUrl historyRequest(const QString& symbol, const QDate& first,
                        const QDate& last) const override;

private:
    QStringList bases() const;
    QString m_lastBase;  // the base address that answered last
    QByteArray m_answer; // the last usable answer, for its current quote
};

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
        static const QuoteSourceInfo info = [] {
            QuoteSourceInfo i;
            i.name = QStringLiteral("chart");
            i.caption = QStringLiteral("Chart service");
            QuoteSourceSetting address;
            address.key = QStringLiteral("ChartQuoteUrl");
            address.defaultValue = QStringLiteral("https://query2.finance.yahoo.com");
            address.option = QStringLiteral("chart-url");
            address.several = true;
            address.optionHelp = QStringLiteral("Base address of the chart service (http or "
                                                "https; several separated by commas are asked "
                                                "in turn).");
            address.use = QuoteSourceSetting::HistoryAndQuote;
            i.addresses = {address};
            return i;
        }();
        return info;
    }

    using QuoteSource::QuoteSource;
    const QuoteSourceInfo& info() const override { return description(); }

    QuoteHistory askHistory(const QString& symbol, const QDate& first, const QDate& last) override;
    // After history() of the symbol, read from its answer: no second request (none when that
    // answer was unusable). Otherwise a request of its own, to the first host.
    CurrentQuoteAnswer currentQuote(const QString& symbol, const QDate& today) override;
    // At the host that answered last.
    QUrl historyRequest(const QString& symbol, const QDate& first,
                        const QDate& last) const override;

private:
    QStringList bases() const;
    QString m_lastBase;  // the base address that answered last
    QString m_asked;     // the symbol whose history was asked last
    QByteArray m_answer; // the last usable answer, for its current quote
};

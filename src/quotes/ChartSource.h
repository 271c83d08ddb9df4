// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartSession.h"
#include "QuoteSource.h"

#include <QByteArray>
#include <QStringList>

// The chart service (ChartQuotes): history and current quote in one JSON answer, under more
// than one host. A host that turns us away or cannot be reached is followed by the next; the one
// that answered last is asked first. Requests present themselves as a desktop browser
// (BrowserProfile); when the service asks for a cookie and crumb, the run fetches them once
// (ChartSession) and asks again once.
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
            // Where the cookie and the crumb are asked for when the service wants them.
            QuoteSourceSetting cookie;
            cookie.key = QStringLiteral("ChartCookieUrl");
            cookie.defaultValue = QStringLiteral("https://fc.yahoo.com");
            cookie.use = QuoteSourceSetting::OnTheWay;
            QuoteSourceSetting crumb;
            crumb.key = QStringLiteral("ChartCrumbUrl");
            crumb.defaultValue =
                QStringLiteral("https://query2.finance.yahoo.com/v1/test/getcrumb");
            crumb.use = QuoteSourceSetting::OnTheWay;
            i.addresses = {address, cookie, crumb};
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
    HttpHeaders requestHeaders() const override { return m_session.cookieHeaders(); }
    HttpProfile requestProfile() const override { return HttpProfile::Browser; }

protected:
    QString send(const QUrl& url) override;

private:
    QStringList bases() const;
    void openSession();
    QString m_lastBase;  // the base address that answered last
    QString m_asked;     // the symbol whose history was asked last
    QByteArray m_answer; // the last usable answer, for its current quote
    ChartSession m_session;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeQuoteService.h"

#include <QDate>
#include <QHash>
#include <QTime>

#include <optional>

// A chart-shaped quote service on 127.0.0.1: /v8/finance/chart/{SYMBOL} answers JSON as the real
// service writes it (bars stamped at the market's opening in its own time zone, prices with
// float noise, nulls for days without trades, a second bar for today while the market is open),
// unknown symbols 404 with an error object, and refusals (429 or 503, with or without
// Retry-After) on demand. Bars hold the prices as traded; a security's splits are served as
// events and every earlier bar split-adjusted as of the request day, as the real service does.
class FakeChartService
{
public:
    struct Bar
    {
        QDate date;
        std::optional<double> open, high, low, close;
        std::optional<qint64> volume;
    };
    struct Split
    {
        QDate date;
        double numerator = 1, denominator = 1; // 4:1, or 1:10 for a reverse split
    };
    struct Dividend
    {
        QDate date;
        double amount = 0;
    };
    struct Security
    {
        QString timeZone = QStringLiteral("America/New_York");
        QTime opening{9, 30};
        int priceHint = 2;
        QList<Bar> bars;
        // The last bar comes twice: stamped at the opening and again as a live bar at 15:45
        // (with `liveClose` as its close); the later one is the day's.
        bool liveLastBar = false;
        double liveClose = 0;
        // Splits and dividends, served as events on their days; bars before a split served
        // divided by its ratio (volume multiplied).
        QList<Split> splits;
        QList<Dividend> dividends;
        // Every served price multiplied by this: a service that changed its data.
        double priceScale = 1;
    };

    FakeChartService();

    QString baseUrl() const { return m_service.baseUrl(); }
    FakeQuoteService& service() { return m_service; }

    void setSecurity(const QString& symbol, const Security& security);
    // The next `times` requests for `symbol` are refused with `status`.
    void refuse(const QString& symbol, int times, int status = 429,
                const QByteArray& retryAfter = {});
    void setDelayMs(int ms) { m_delayMs = ms; }
    // Every request is answered with a web page and status 200, as the service answers clients
    // it turns away.
    void setBlocked(bool blocked) { m_blocked = blocked; }
    static QByteArray blockedPage();
    // The service's "today": nothing dated later is served, and splits count up to it. Invalid
    // (the default): everything.
    void setToday(const QDate& today) { m_today = today; }

    // The cookie and crumb handshake: chart requests are answered 401 "Invalid Crumb" unless they
    // send the cookie /cookie sets and carry the crumb /v1/test/getcrumb answers (`crumbAnswer`,
    // given only with that cookie; `setCookie` false: /cookie sets none). `refuseAlways`: every
    // chart request is refused, crumb or not.
    struct CrumbDemand
    {
        bool on = false;
        QByteArray cookie = "A3=d=AQABBK4nZmcCE";
        QByteArray crumbAnswer = "Xb1Q.c/aZ9k";
        bool setCookie = true;
        bool refuseAlways = false;
    };
    void demandCrumb(const CrumbDemand& demand) { m_crumb = demand; }
    static QByteArray invalidCrumb();

    static QList<Bar> barsFrom(const QList<FakeQuoteService::DailyRow>& rows);
    // The answer for a security between two instants (period1 inclusive, period2 exclusive).
    static QByteArray answer(const QString& symbol, const Security& security, qint64 period1,
                             qint64 period2, const QDate& today = {});
    static QByteArray notFound();

private:
    FakeQuoteService::Response route(const QString& path, const QUrlQuery& query);

    FakeQuoteService m_service;
    QHash<QString, Security> m_securities;
    QHash<QString, QList<FakeQuoteService::Response>> m_refusals;
    int m_delayMs = 0;
    bool m_blocked = false;
    QDate m_today;
    CrumbDemand m_crumb;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeQuoteService.h"

#include <QDate>
#include <QHash>
#include <QList>

// A Tiingo-shaped end-of-day service on 127.0.0.1: /tiingo/daily/{ticker}/prices?startDate=..
// &endDate=.. answers the days of a ticker in that range as JSON (or CSV, with format=csv or
// when set), prices as traded with splitFactor and divCash per day. A request without the
// token (Authorization: Token <token>) gets 401, an unknown ticker 404, both with a JSON detail;
// refusals (429) on demand.
class FakeTiingoService
{
public:
    struct Day
    {
        QDate date;
        double open = 0, high = 0, low = 0, close = 0;
        qint64 volume = 0;
        double splitFactor = 1;
        double divCash = 0;
    };

    explicit FakeTiingoService(const QByteArray& token = "tiingo-test-token");

    QString baseUrl() const { return m_service.baseUrl(); }
    FakeQuoteService& service() { return m_service; }
    QByteArray token() const { return m_token; }

    void setDays(const QString& ticker, const QList<Day>& days);
    // Answer CSV even when JSON is asked for.
    void setCsv(bool csv) { m_csv = csv; }
    // The next `times` requests for `ticker` are refused with `status`.
    void refuse(const QString& ticker, int times, int status = 429);

    static QList<Day> daysFrom(const QList<FakeQuoteService::DailyRow>& rows);
    static QByteArray json(const QList<Day>& days);
    static QByteArray csv(const QList<Day>& days);

private:
    FakeQuoteService::Response route(const QString& path, const QUrlQuery& query);

    FakeQuoteService m_service;
    QByteArray m_token;
    QHash<QString, QList<Day>> m_days;
    QHash<QString, QList<int>> m_refusals;
    bool m_csv = false;
};

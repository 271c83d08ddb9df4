// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeQuoteService.h"

#include <QDate>
#include <QHash>
#include <QList>

// A Massive-shaped service of daily bars on 127.0.0.1:
// /v2/aggs/ticker/{ticker}/range/1/day/{from}/{to} answers the bars of a ticker in that range as
// JSON, each stamped at midnight in New York (or, when set, at 9 PM on the evening before),
// `pageSize` bars a page with a next_url to the rest; /v3/reference/splits?ticker=..
// &execution_date.gte=..&execution_date.lte=.. answers a ticker's splits in that range the same
// way, `splitsPageSize` a page. A request without the key (Authorization: Bearer <key>) gets 401,
// an unknown ticker an answer without results; refusals (404, 429) on demand.
// /v2/aggs/grouped/locale/us/market/stocks/{date} answers every ticker's bar of that day,
// stamped at its 4 PM close and adjusted for the ticker's later splits unless adjusted=false, or
// a body set for the day.
class FakeMassiveService
{
public:
    struct Day
    {
        QDate date;
        double open = 0, high = 0, low = 0, close = 0;
        qint64 volume = 0;
    };
    // split_to shares for split_from: 2 and 1 for a 2-for-1 split.
    struct Split
    {
        QDate date;
        double from = 1, to = 1;
    };

    explicit FakeMassiveService(const QByteArray& key = "massive-test-key");

    QString baseUrl() const { return m_service.baseUrl(); }
    FakeQuoteService& service() { return m_service; }

    void setDays(const QString& ticker, const QList<Day>& days) { m_days.insert(ticker, days); }
    void setPageSize(int bars) { m_pageSize = bars; }
    void setSplits(const QString& ticker, const QList<Split>& splits)
    {
        m_splits.insert(ticker, splits);
    }
    void setSplitsPageSize(int splits) { m_splitsPageSize = splits; }
    // The body every splits request gets instead, when not empty.
    void setSplitsBody(const QByteArray& body) { m_splitsBody = body; }
    void setEveningStamps(bool evening) { m_evening = evening; }
    // The next_url every page that has more gives, instead of the service's own.
    void setNextUrl(const QByteArray& url) { m_nextUrl = url; }
    // The next `times` requests of bars for `ticker` are refused with `status`.
    void refuse(const QString& ticker, int times, int status = 429);
    // The same for its splits.
    void refuseSplits(const QString& ticker, int times, int status = 429);

    // The bar's start: midnight in New York, or 9 PM there on the evening before.
    static qint64 stamp(const QDate& date, bool evening = false);

    // What the grouped daily answers for `day` instead of the tickers' bars.
    void setGroupedBody(const QDate& day, const QByteArray& body) { m_groupedBodies[day] = body; }
    // The next `times` grouped requests are refused with `status`.
    void refuseGrouped(int times, int status = 429)
    {
        m_groupedRefusals += QList<int>(times, status);
    }
    // Every answer held back this long.
    void setDelayMs(int ms) { m_delayMs = ms; }
    // The days the grouped daily was asked for, in order.
    QList<QDate> groupedDays() const;
    // The requests for one ticker's bars.
    int tickerRequests() const;
    // A 4 PM close in New York: how the grouped daily stamps its bars.
    static qint64 closeStamp(const QDate& date);

private:
    FakeQuoteService::Response route(const QString& path, const QUrlQuery& query);
    FakeQuoteService::Response grouped(const QDate& day, bool adjusted);
    FakeQuoteService::Response splits(const QString& path, const QUrlQuery& query);
    QByteArray nextUrl(const QString& path, const QByteArray& query) const;

    FakeQuoteService m_service;
    QByteArray m_key;
    QHash<QString, QList<Day>> m_days;
    QHash<QString, QList<int>> m_refusals;
    QHash<QString, QList<Split>> m_splits;
    QHash<QString, QList<int>> m_splitRefusals;
    QByteArray m_splitsBody;
    int m_pageSize = 5000;
    int m_splitsPageSize = 1000;
    bool m_evening = false;
    int m_delayMs = 0;
    QByteArray m_nextUrl;
    QHash<QDate, QByteArray> m_groupedBodies;
    QList<int> m_groupedRefusals;
};

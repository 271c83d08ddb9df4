// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSourceInfo.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// One source's requests counted against its limits, kept from run to run. Each count belongs to
// a window of UTC time that starts when the minute, hour, day or month turns, and is refilled
// when the next one starts; the month counts the different symbols asked, not requests. Qt Core
// only: the caller loads and saves what was spent, and says what time it is.
class RequestBudget
{
public:
    enum Span
    {
        Minute,
        Hour,
        Day,
        Month,
    };

    // Requests counted in one window, and the time it started (UTC; invalid: nothing counted).
    struct Window
    {
        QDateTime start;
        int used = 0;

        // "2026-12-19T00:00:00Z 300"; anything unreadable is a window with nothing counted.
        static Window fromText(const QString& text);
        QString text() const;
    };

    // What was spent, as the settings keep it.
    struct Spent
    {
        Window minute, hour, day;
        QDateTime monthStart;
        QStringList monthSymbols;
    };

    explicit RequestBudget(const QString& source = {}, const RequestLimits& limits = {});
    RequestBudget(const QString& source, const RequestLimits& limits, const Spent& spent);

    const QString& source() const { return m_source; }
    const RequestLimits& limits() const { return m_limits; }
    const Spent& spent() const { return m_spent; }

    // The window without room for one more request for `symbol` at `now`, the longest first;
    // none: the request may be made. An empty symbol costs no symbol of the month.
    std::optional<Span> spentSpan(const QString& symbol, const QDateTime& now) const;
    // Counts one request for `symbol` made at `now`.
    void record(const QString& symbol, const QDateTime& now);
    // What was counted in the window of `now` (the month: its symbols); never negative.
    int used(Span span, const QDateTime& now) const;
    // When the window of `now` is refilled: the start of the next minute, hour, day or month.
    QDateTime refills(Span span, const QDateTime& now) const;
    // "tiingo 1000 a day used, refills 2026-12-20 00:00 UTC".
    QString spentText(Span span, const QDateTime& now) const;
    // Whether `requests` more requests for `symbols` fit now, with the limits that decide it:
    // "fits (5 a minute: 0 used)", "does not fit (1000 a day: 300 used, refills 2026-12-20 00:00
    // UTC)". A minute's limit never keeps a run from fitting: the run waits for the minute to
    // turn.
    QString fitText(int requests, const QSet<QString>& symbols, const QDateTime& now) const;

    static QDateTime windowStart(Span span, const QDateTime& time);
    static QDateTime nextWindowStart(Span span, const QDateTime& time);

private:
    int limit(Span span) const;
    // The start of the window the count of `span` belongs to at `now`; invalid when that count
    // is outdated or not to be trusted.
    QDateTime countedStart(Span span, const QDateTime& now) const;
    QString limitText(Span span) const;

    QString m_source;
    RequestLimits m_limits;
    Spent m_spent;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/QuoteSource.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The whole market days a run fetched once for all its securities, and each security's history
// taken from them.
class MarketDays
{
public:
    // The days a security needs from whole market days when its last stored day is `overlap`
    // and it wants the days up to `today`: that day (its stored close is checked against the
    // served one) and the market days after it, Monday to Friday (every day with weekend
    // quotes). None when nothing is missing or more than `bulkDays` market days are.
    static QList<QDate> daysWanted(const QDate& overlap, const QDate& today, bool weekendQuotes,
                                   int bulkDays);

    // A day as the source answered it, failed or not.
    void add(const MarketDay& day) { m_days.insert(day.date, day); }
    bool isEmpty() const { return m_days.isEmpty(); }

    // The security's records of `days` (the first its overlap day), newest first. None when
    // there are no days, when a day was not fetched or failed, or its answer lacks the security; a
    // day without any bars (the market was shut) is passed by, except the overlap day, which the
    // security must have.
    std::optional<QuoteRecordList> history(const QString& symbol, const QList<QDate>& days) const;

private:
    QHash<QDate, MarketDay> m_days;
};

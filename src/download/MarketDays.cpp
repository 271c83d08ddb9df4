// SPDX-License-Identifier: GPL-3.0-or-later
#include "MarketDays.h"

QList<QDate> MarketDays::daysWanted(const QDate& overlap, const QDate& today, bool weekendQuotes,
                                    int bulkDays)
{
    if (!overlap.isValid() || !today.isValid() || overlap >= today || bulkDays <= 0)
        return {};
    QList<QDate> days{overlap};
    for (QDate d = overlap.addDays(1); d <= today; d = d.addDays(1)) {
        if (!weekendQuotes && d.dayOfWeek() > 5)
            continue;
        if (days.size() > bulkDays)
            return {}; // one past the limit: the security is asked for by itself
        days << d;
    }
    return days.size() > 1 ? days : QList<QDate>{};
}

std::optional<QuoteRecordList> MarketDays::history(const QString& symbol,
                                                   const QList<QDate>& days) const
{
    if (days.isEmpty())
        return std::nullopt;
    QuoteRecordList records;
    for (qsizetype i = days.size(); i-- > 0;) {
        const auto day = m_days.constFind(days[i]);
        if (day == m_days.cend())
            return std::nullopt;
        const bool shut = day->failure.kind == FetchFailure::NoRows;
        if (day->failure.failed() && !(shut && i > 0))
            return std::nullopt;
        if (shut)
            continue;
        const auto bar = day->bars.constFind(symbol);
        if (bar == day->bars.cend())
            return std::nullopt;
        records.append(*bar); // newest first
    }
    return records;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "RequestBudget.h"

#include <algorithm>

namespace {

constexpr RequestBudget::Span Spans[] = {RequestBudget::Minute, RequestBudget::Hour,
                                         RequestBudget::Day, RequestBudget::Month};

QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

RequestBudget::Window RequestBudget::Window::fromText(const QString& text)
{
    const QStringList parts = text.simplified().split(u' ');
    if (parts.size() != 2)
        return {};
    const QDateTime start = QDateTime::fromString(parts[0], Qt::ISODate);
    bool ok = false;
    const int used = parts[1].toInt(&ok);
    if (!start.isValid() || !ok || used <= 0)
        return {};
    return {start.toUTC(), used};
}

QString RequestBudget::Window::text() const
{
    return start.toUTC().toString(Qt::ISODate) + u' ' + QString::number(used);
}

RequestBudget::RequestBudget(const QString& source, const RequestLimits& limits)
    : m_source(source), m_limits(limits)
{
}

RequestBudget::RequestBudget(const QString& source, const RequestLimits& limits, const Spent& spent)
    : m_source(source), m_limits(limits), m_spent(spent)
{
    // Symbols from the settings: each once, none empty.
    QStringList symbols;
    for (const QString& s : spent.monthSymbols)
        if (!s.trimmed().isEmpty() && !symbols.contains(s.trimmed()))
            symbols << s.trimmed();
    m_spent.monthSymbols = symbols;
}

QDateTime RequestBudget::windowStart(Span span, const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    switch (span) {
    case Minute:
        return QDateTime(date, QTime(clock.hour(), clock.minute()), Qt::UTC);
    case Hour:
        return QDateTime(date, QTime(clock.hour(), 0), Qt::UTC);
    case Day:
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    case Month:
        return QDateTime(QDate(date.year(), date.month(), 1), QTime(0, 0), Qt::UTC);
    }
    return {};
}

QDateTime RequestBudget::nextWindowStart(Span span, const QDateTime& time)
{
    const QDateTime start = windowStart(span, time);
    switch (span) {
    case Minute:
        return start.addSecs(60);
    case Hour:
        return start.addSecs(3600);
    case Day:
        return start.addDays(1);
    case Month:
        return start.addMonths(1);
    }
    return {};
}

int RequestBudget::limit(Span span) const
{
    switch (span) {
    case Minute:
        return m_limits.perMinute;
    case Hour:
        return m_limits.perHour;
    case Day:
        return m_limits.perDay;
    case Month:
        return m_limits.symbolsPerMonth;
    }
    return 0;
}

QDateTime RequestBudget::countedStart(Span span, const QDateTime& now) const
{
    const QDateTime stored = span == Minute ? m_spent.minute.start
                             : span == Hour ? m_spent.hour.start
                             : span == Day  ? m_spent.day.start
                                            : m_spent.monthStart;
    if (!stored.isValid())
        return {};
    const QDateTime current = windowStart(span, now);
    const QDateTime storedWindow = windowStart(span, stored);
    // A count of the next window comes from a clock a little ahead of this one: it still counts
    // now, so the service's limit is kept. Further ahead it is not trusted, and older counts are
    // refilled.
    if (storedWindow == current || storedWindow == nextWindowStart(span, current))
        return storedWindow;
    return {};
}

int RequestBudget::used(Span span, const QDateTime& now) const
{
    if (!countedStart(span, now).isValid())
        return 0;
    switch (span) {
    case Minute:
        return std::max(0, m_spent.minute.used);
    case Hour:
        return std::max(0, m_spent.hour.used);
    case Day:
        return std::max(0, m_spent.day.used);
    case Month:
        return int(m_spent.monthSymbols.size());
    }
    return 0;
}

QDateTime RequestBudget::refills(Span span, const QDateTime& now) const
{
    const QDateTime counted = countedStart(span, now);
    return nextWindowStart(span, counted.isValid() ? counted : now);
}

std::optional<RequestBudget::Span> RequestBudget::spentSpan(const QString& symbol,
                                                            const QDateTime& now) const
{
    for (auto it = std::rbegin(Spans); it != std::rend(Spans); ++it) {
        const Span span = *it;
        const int most = limit(span);
        if (most <= 0)
            continue;
        // A symbol already asked this month costs none of the month's.
        if (span == Month &&
            (symbol.isEmpty() || (used(Month, now) > 0 && m_spent.monthSymbols.contains(symbol))))
            continue;
        if (used(span, now) >= most)
            return span;
    }
    return std::nullopt;
}

void RequestBudget::record(const QString& symbol, const QDateTime& now)
{
    for (Span span : {Minute, Hour, Day}) {
        Window& w = span == Minute ? m_spent.minute : span == Hour ? m_spent.hour : m_spent.day;
        const QDateTime counted = countedStart(span, now);
        w = {counted.isValid() ? counted : windowStart(span, now), used(span, now) + 1};
    }
    const QDateTime month = countedStart(Month, now);
    if (!month.isValid())
        m_spent.monthSymbols.clear();
    m_spent.monthStart = month.isValid() ? month : windowStart(Month, now);
    if (!symbol.isEmpty() && !m_spent.monthSymbols.contains(symbol))
        m_spent.monthSymbols << symbol;
}

QString RequestBudget::limitText(Span span) const
{
    const int most = limit(span);
    switch (span) {
    case Minute:
        return QStringLiteral("%1 a minute").arg(most);
    case Hour:
        return QStringLiteral("%1 an hour").arg(most);
    case Day:
        return QStringLiteral("%1 a day").arg(most);
    case Month:
        return QStringLiteral("%1 symbols a month").arg(most);
    }
    return {};
}

QString RequestBudget::spentText(Span span, const QDateTime& now) const
{
    return QStringLiteral("%1 %2 used, refills %3")
        .arg(m_source, limitText(span), utcText(refills(span, now)));
}

QString RequestBudget::fitText(int requests, const QSet<QString>& symbols,
                               const QDateTime& now) const
{
    QStringList all, over;
    for (Span span : Spans) {
        const int most = limit(span);
        if (most <= 0)
            continue;
        const int usedNow = used(span, now);
        const QString said = QStringLiteral("%1: %2 used").arg(limitText(span)).arg(usedNow);
        all << said;
        int wanted = requests;
        if (span == Month) {
            wanted = 0;
            for (const QString& s : symbols)
                if (!s.isEmpty() && !(usedNow > 0 && m_spent.monthSymbols.contains(s)))
                    ++wanted;
        }
        if (span != Minute && usedNow + wanted > most)
            over << said + QStringLiteral(", refills ") + utcText(refills(span, now));
    }
    if (!over.isEmpty())
        return QStringLiteral("does not fit (%1)").arg(over.join(QStringLiteral("; ")));
    return QStringLiteral("fits (%1)").arg(all.join(QStringLiteral("; ")));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeMassiveService.h"

#include <QTimeZone>

#include <algorithm>

namespace {

QByteArray number(double v)
{
    return QByteArray::number(v, 'g', 12);
}

FakeQuoteService::Response error(int status, const QByteArray& text)
{
    FakeQuoteService::Response r;
    r.status = status;
    r.contentType = "application/json";
    r.body = "{\"status\":\"ERROR\",\"request_id\":\"x\",\"error\":\"" + text + "\"}";
    return r;
}

} // namespace

FakeMassiveService::FakeMassiveService(const QByteArray& key) : m_key(key)
{
    m_service.setHandler([this](const QString& path, const QUrlQuery& query) {
        FakeQuoteService::Response r = route(path, query);
        r.delayMs = std::max(r.delayMs, m_delayMs);
        return r;
    });
}

void FakeMassiveService::refuse(const QString& ticker, int times, int status)
{
    for (int i = 0; i < times; ++i)
        m_refusals[ticker].append(status);
}

void FakeMassiveService::refuseSplits(const QString& ticker, int times, int status)
{
    for (int i = 0; i < times; ++i)
        m_splitRefusals[ticker].append(status);
}

QByteArray FakeMassiveService::nextUrl(const QString& path, const QByteArray& query) const
{
    return !m_nextUrl.isEmpty() ? m_nextUrl : baseUrl().toUtf8() + path.toUtf8() + '?' + query;
}

qint64 FakeMassiveService::stamp(const QDate& date, bool evening)
{
    const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
    const QDateTime start = evening ? QDateTime(date.addDays(-1), QTime(21, 0), newYork)
                                    : QDateTime(date, QTime(0, 0), newYork);
    return start.toMSecsSinceEpoch();
}

qint64 FakeMassiveService::closeStamp(const QDate& date)
{
    const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
    return QDateTime(date, QTime(16, 0), newYork).toMSecsSinceEpoch();
}

QList<QDate> FakeMassiveService::groupedDays() const
{
    QList<QDate> days;
    for (const QString& r : m_service.requests())
        if (r.contains(u"/grouped/"))
            days << QDate::fromString(r.section(u' ', 1, 1).section(u'?', 0, 0).section(u'/', -1),
                                      Qt::ISODate);
    return days;
}

int FakeMassiveService::tickerRequests() const
{
    int n = 0;
    for (const QString& r : m_service.requests())
        n += r.contains(u"/v2/aggs/ticker/") ? 1 : 0;
    return n;
}

FakeQuoteService::Response FakeMassiveService::grouped(const QDate& day, bool adjusted)
{
    if (!m_groupedRefusals.isEmpty())
        return error(m_groupedRefusals.takeFirst(),
                     "You've exceeded the maximum requests per minute");
    FakeQuoteService::Response r;
    r.contentType = "application/json";
    const auto set = m_groupedBodies.constFind(day);
    if (set != m_groupedBodies.cend()) {
        r.body = *set;
        return r;
    }
    QList<QByteArray> items;
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it) {
        // Adjusted: prices divided by the splits after the day, volumes multiplied.
        double factor = 1;
        for (const Split& s : m_splits.value(it.key()))
            if (adjusted && s.date > day)
                factor *= s.to / s.from;
        for (const Day& d : *it)
            if (d.date == day)
                items << "{\"T\":\"" + it.key().toUtf8() +
                             "\",\"v\":" + number(double(d.volume) * factor) +
                             ",\"vw\":" + number(d.close / factor) +
                             ",\"o\":" + number(d.open / factor) +
                             ",\"c\":" + number(d.close / factor) +
                             ",\"h\":" + number(d.high / factor) +
                             ",\"l\":" + number(d.low / factor) +
                             ",\"t\":" + QByteArray::number(closeStamp(d.date)) + ",\"n\":1}";
    }
    r.body = "{\"queryCount\":" + QByteArray::number(items.size()) +
             ",\"resultsCount\":" + QByteArray::number(items.size()) +
             ",\"adjusted\":false,\"status\":\"OK\",\"request_id\":\"g\"";
    if (!items.isEmpty())
        r.body += ",\"results\":[" + items.join(',') + ']';
    r.body += '}';
    return r;
}

FakeQuoteService::Response FakeMassiveService::route(const QString& path, const QUrlQuery& query)
{
    if (FakeQuoteService::header(m_service.currentHead(), "Authorization") != "Bearer " + m_key)
        return error(401, "Unknown API Key");
    if (path == u"/v3/reference/splits")
        return splits(path, query);
    // "", v2, aggs, ticker, T, range, 1, day, from, to
    const QStringList parts = path.split(u'/');
    // "", v2, aggs, grouped, locale, us, market, stocks, date
    if (parts.size() == 9 && path.startsWith(u"/v2/aggs/grouped/locale/us/market/stocks/"))
        return grouped(QDate::fromString(parts[8], Qt::ISODate),
                       query.queryItemValue(QStringLiteral("adjusted")) != u"false");
    if (parts.size() != 10 || parts[1] != u"v2" || parts[2] != u"aggs" || parts[5] != u"range" ||
        parts[6] != u"1" || parts[7] != u"day")
        return error(404, "Not found");
    const QString ticker = QUrl::fromPercentEncoding(parts[4].toUtf8());
    auto refusals = m_refusals.find(ticker);
    if (refusals != m_refusals.end() && !refusals->isEmpty())
        return error(refusals->takeFirst(), "You've exceeded the maximum requests per minute");
    const QDate first = QDate::fromString(parts[8], Qt::ISODate);
    const QDate last = QDate::fromString(parts[9], Qt::ISODate);
    QList<Day> days;
    for (const Day& d : m_days.value(ticker))
        if (d.date >= first && d.date <= last)
            days.append(d);
    const int from = query.queryItemValue(QStringLiteral("cursor")).toInt();
    const QList<Day> page = days.mid(from, m_pageSize);
    QList<QByteArray> items;
    for (const Day& d : page)
        items << "{\"v\":" + QByteArray::number(d.volume) + ",\"vw\":" + number(d.close) +
                     ",\"o\":" + number(d.open) + ",\"c\":" + number(d.close) +
                     ",\"h\":" + number(d.high) + ",\"l\":" + number(d.low) +
                     ",\"t\":" + QByteArray::number(stamp(d.date, m_evening)) + ",\"n\":1}";
    FakeQuoteService::Response r;
    r.contentType = "application/json";
    r.body = "{\"ticker\":\"" + ticker.toUtf8() +
             "\",\"queryCount\":" + QByteArray::number(page.size()) +
             ",\"resultsCount\":" + QByteArray::number(page.size()) +
             ",\"adjusted\":false,\"status\":\"OK\",\"request_id\":\"r\"";
    if (!page.isEmpty())
        r.body += ",\"results\":[" + items.join(',') + ']';
    if (from + m_pageSize < days.size())
        r.body += ",\"next_url\":\"" +
                  nextUrl(path, "adjusted=false&sort=asc&cursor=" +
                                    QByteArray::number(from + m_pageSize)) +
                  '"';
    r.body += '}';
    return r;
}

FakeQuoteService::Response FakeMassiveService::splits(const QString& path, const QUrlQuery& query)
{
    const QString ticker = query.queryItemValue(QStringLiteral("ticker"), QUrl::FullyDecoded);
    auto refusals = m_splitRefusals.find(ticker);
    if (refusals != m_splitRefusals.end() && !refusals->isEmpty())
        return error(refusals->takeFirst(), "You've exceeded the maximum requests per minute");
    FakeQuoteService::Response r;
    r.contentType = "application/json";
    if (!m_splitsBody.isEmpty()) {
        r.body = m_splitsBody;
        return r;
    }
    const QDate first =
        QDate::fromString(query.queryItemValue(QStringLiteral("execution_date.gte")), Qt::ISODate);
    const QDate last =
        QDate::fromString(query.queryItemValue(QStringLiteral("execution_date.lte")), Qt::ISODate);
    QList<Split> splits;
    for (const Split& s : m_splits.value(ticker))
        if ((!first.isValid() || s.date >= first) && (!last.isValid() || s.date <= last))
            splits.append(s);
    const int from = query.queryItemValue(QStringLiteral("cursor")).toInt();
    QList<QByteArray> items;
    for (const Split& s : splits.mid(from, m_splitsPageSize))
        items << "{\"execution_date\":\"" + s.date.toString(Qt::ISODate).toUtf8() +
                     "\",\"id\":\"E" + QByteArray::number(s.date.toJulianDay()) +
                     "\",\"split_from\":" + number(s.from) + ",\"split_to\":" + number(s.to) +
                     ",\"ticker\":\"" + ticker.toUtf8() + "\"}";
    r.body = "{\"request_id\":\"r\",\"status\":\"OK\",\"results\":[" + items.join(',') + ']';
    if (from + m_splitsPageSize < splits.size()) {
        QUrlQuery rest = query;
        rest.removeAllQueryItems(QStringLiteral("cursor"));
        rest.addQueryItem(QStringLiteral("cursor"), QString::number(from + m_splitsPageSize));
        r.body += ",\"next_url\":\"" + nextUrl(path, rest.query(QUrl::FullyEncoded).toUtf8()) + '"';
    }
    r.body += '}';
    return r;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeTiingoService.h"

namespace {

QByteArray number(double v)
{
    return QByteArray::number(v, 'g', 12);
}

FakeQuoteService::Response detail(int status, const QByteArray& text)
{
    FakeQuoteService::Response r;
    r.status = status;
    r.contentType = "application/json";
    r.body = "{\"detail\":\"" + text + "\"}";
    return r;
}

} // namespace

FakeTiingoService::FakeTiingoService(const QByteArray& token) : m_token(token)
{
    m_service.setHandler(
        [this](const QString& path, const QUrlQuery& query) { return route(path, query); });
}

void FakeTiingoService::setDays(const QString& ticker, const QList<Day>& days)
{
    m_days.insert(ticker.toUpper(), days);
}

void FakeTiingoService::refuse(const QString& ticker, int times, int status)
{
    for (int i = 0; i < times; ++i)
        m_refusals[ticker.toUpper()].append(status);
}

QList<FakeTiingoService::Day>
FakeTiingoService::daysFrom(const QList<FakeQuoteService::DailyRow>& rows)
{
    QList<Day> days;
    for (const auto& r : rows)
        days.append({r.date, r.open, r.high, r.low, r.close, r.volume});
    return days;
}

QByteArray FakeTiingoService::json(const QList<Day>& days)
{
    QList<QByteArray> items;
    for (const Day& d : days)
        items << "{\"date\":\"" + d.date.toString(Qt::ISODate).toLatin1() +
                     "T00:00:00.000Z\",\"close\":" + number(d.close) +
                     ",\"high\":" + number(d.high) + ",\"low\":" + number(d.low) +
                     ",\"open\":" + number(d.open) + ",\"volume\":" + QByteArray::number(d.volume) +
                     ",\"adjClose\":" + number(d.close * 0.98) +
                     ",\"adjHigh\":" + number(d.high * 0.98) +
                     ",\"adjLow\":" + number(d.low * 0.98) +
                     ",\"adjOpen\":" + number(d.open * 0.98) +
                     ",\"adjVolume\":" + QByteArray::number(d.volume) +
                     ",\"divCash\":" + number(d.divCash) +
                     ",\"splitFactor\":" + number(d.splitFactor) + '}';
    return '[' + items.join(',') + ']';
}

QByteArray FakeTiingoService::csv(const QList<Day>& days)
{
    // The service's own column order, which is not the order of the JSON keys.
    QByteArray out = "date,close,high,low,open,volume,adjClose,adjHigh,adjLow,adjOpen,adjVolume,"
                     "divCash,splitFactor\n";
    for (const Day& d : days)
        out += d.date.toString(Qt::ISODate).toLatin1() + ',' + number(d.close) + ',' +
               number(d.high) + ',' + number(d.low) + ',' + number(d.open) + ',' +
               QByteArray::number(d.volume) + ',' + number(d.close * 0.98) + ',' +
               number(d.high * 0.98) + ',' + number(d.low * 0.98) + ',' + number(d.open * 0.98) +
               ',' + QByteArray::number(d.volume) + ',' + number(d.divCash) + ',' +
               number(d.splitFactor) + '\n';
    return out;
}

FakeQuoteService::Response FakeTiingoService::route(const QString& path, const QUrlQuery& query)
{
    const QByteArray authorization =
        FakeQuoteService::header(m_service.currentHead(), "Authorization");
    if (authorization != "Token " + m_token &&
        query.queryItemValue(QStringLiteral("token")).toUtf8() != m_token)
        return detail(401, "Invalid token. Please check your token and try again.");
    const QStringList parts = path.split(u'/'); // "", tiingo, daily, TICKER, prices
    if (parts.size() != 5 || parts[1] != u"tiingo" || parts[2] != u"daily" || parts[4] != u"prices")
        return detail(404, "Not found.");
    const QString ticker = QUrl::fromPercentEncoding(parts[3].toUtf8()).toUpper();
    auto refusals = m_refusals.find(ticker);
    if (refusals != m_refusals.end() && !refusals->isEmpty())
        return detail(refusals->takeFirst(), "You have run over your hourly request allocation.");
    const auto it = m_days.constFind(ticker);
    if (it == m_days.cend())
        return detail(404, "Error: Ticker '" + ticker.toUtf8() + "' not found");
    const QDate first =
        QDate::fromString(query.queryItemValue(QStringLiteral("startDate")), Qt::ISODate);
    const QDate last =
        QDate::fromString(query.queryItemValue(QStringLiteral("endDate")), Qt::ISODate);
    QList<Day> days;
    for (const Day& d : *it)
        if ((!first.isValid() || d.date >= first) && (!last.isValid() || d.date <= last))
            days.append(d);
    FakeQuoteService::Response r;
    if (m_csv || query.queryItemValue(QStringLiteral("format")) == u"csv") {
        r.contentType = "text/csv";
        r.body = csv(days);
    } else {
        r.contentType = "application/json";
        r.body = json(days);
    }
    return r;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeChartService.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace {

// The service stores single-precision values and prints them in full.
QByteArray noisy(double v)
{
    return QByteArray::number(double(float(v)), 'g', 17);
}

QByteArray value(const std::optional<double>& v)
{
    return v ? noisy(*v) : QByteArray("null");
}

QByteArray list(const QList<QByteArray>& items)
{
    return '[' + items.join(',') + ']';
}

} // namespace

FakeChartService::FakeChartService()
{
    m_service.setHandler(
        [this](const QString& path, const QUrlQuery& query) { return route(path, query); });
}

void FakeChartService::setSecurity(const QString& symbol, const Security& security)
{
    m_securities.insert(symbol, security);
}

void FakeChartService::refuse(const QString& symbol, int times, int status,
                              const QByteArray& retryAfter)
{
    for (int i = 0; i < times; ++i) {
        FakeQuoteService::Response r;
        r.status = status;
        r.contentType = "text/html";
        r.body = "<html><body>Too Many Requests</body></html>\n";
        r.retryAfter = retryAfter;
        m_refusals[symbol].append(r);
    }
}

QList<FakeChartService::Bar>
FakeChartService::barsFrom(const QList<FakeQuoteService::DailyRow>& rows)
{
    QList<Bar> bars;
    for (const auto& r : rows)
        bars.append({r.date, r.open, r.high, r.low, r.close, r.volume});
    return bars;
}

QByteArray FakeChartService::notFound()
{
    return "{\"chart\":{\"result\":null,\"error\":{\"code\":\"Not Found\","
           "\"description\":\"No data found, symbol may be delisted\"}}}";
}

QByteArray FakeChartService::answer(const QString& symbol, const Security& s, qint64 period1,
                                    qint64 period2, const QDate& today)
{
    const QTimeZone zone(s.timeZone.toUtf8());
    auto served = [&](const QDate& d) { return !today.isValid() || d <= today; };
    // The history as of `today`: each bar divided by the splits after its day.
    QList<Bar> bars;
    for (Bar b : s.bars) {
        if (!served(b.date))
            continue;
        double factor = 1;
        for (const Split& split : s.splits)
            if (split.date > b.date && served(split.date))
                factor *= split.numerator / split.denominator;
        for (std::optional<double>* p : {&b.open, &b.high, &b.low, &b.close})
            if (*p)
                **p = **p / factor * s.priceScale;
        if (b.volume)
            b.volume = std::llround(double(*b.volume) * factor);
        bars.append(b);
    }
    QList<QByteArray> times, open, high, low, close, volume;
    std::optional<double> previousClose;
    const Bar* last = nullptr;
    qint64 lastTime = 0;
    for (const Bar& b : bars) {
        const qint64 t = QDateTime(b.date, s.opening, zone).toSecsSinceEpoch();
        if (t < period1) {
            if (b.close)
                previousClose = b.close;
            continue;
        }
        if (t >= period2)
            continue;
        times << QByteArray::number(t);
        open << value(b.open);
        high << value(b.high);
        low << value(b.low);
        close << value(b.close);
        volume << (b.volume ? QByteArray::number(*b.volume) : QByteArray("null"));
        last = &b;
        lastTime = t;
    }
    double lastClose = last && last->close ? *last->close : 0;
    if (last && s.liveLastBar && &bars.last() == last) {
        lastTime = QDateTime(last->date, QTime(15, 45), zone).toSecsSinceEpoch();
        lastClose = s.liveClose;
        times << QByteArray::number(lastTime);
        open << value(last->open);
        high << value(std::max(last->high.value_or(0), s.liveClose));
        low << value(std::min(last->low.value_or(1e9), s.liveClose));
        close << noisy(s.liveClose);
        volume << (last->volume ? QByteArray::number(*last->volume * 2) : QByteArray("null"));
    }
    const int offset =
        zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(lastTime ? lastTime : period1));
    QByteArray meta = "{\"currency\":\"USD\",\"symbol\":\"" + symbol.toUtf8() +
                      "\",\"exchangeName\":\"NMS\",\"instrumentType\":\"EQUITY\",\"gmtoffset\":" +
                      QByteArray::number(offset) + ",\"timezone\":\"" +
                      zone.abbreviation(QDateTime::fromSecsSinceEpoch(period1)).toUtf8() +
                      "\",\"exchangeTimezoneName\":\"" + s.timeZone.toUtf8() + "\"";
    if (last) {
        meta += ",\"regularMarketPrice\":" + noisy(lastClose) +
                ",\"regularMarketTime\":" + QByteArray::number(lastTime) +
                ",\"regularMarketDayHigh\":" +
                value(s.liveLastBar ? std::max(last->high.value_or(0), s.liveClose) : last->high) +
                ",\"regularMarketDayLow\":" +
                value(s.liveLastBar ? std::min(last->low.value_or(1e9), s.liveClose) : last->low) +
                ",\"regularMarketVolume\":" +
                QByteArray::number(last->volume.value_or(0) * (s.liveLastBar ? 2 : 1));
    }
    if (previousClose)
        meta += ",\"chartPreviousClose\":" + noisy(*previousClose);
    meta += ",\"priceHint\":" + QByteArray::number(s.priceHint) +
            ",\"dataGranularity\":\"1d\",\"range\":\"\"}";
    QByteArray result = "{\"meta\":" + meta;
    if (!times.isEmpty())
        result += ",\"timestamp\":" + list(times);
    // Events are stamped like the bars, at the market's opening of their day.
    QList<QByteArray> dividends, splits;
    auto stamp = [&](const QDate& d) -> std::optional<qint64> {
        const qint64 t = QDateTime(d, s.opening, zone).toSecsSinceEpoch();
        return served(d) && t >= period1 && t < period2 ? std::optional<qint64>(t) : std::nullopt;
    };
    for (const Dividend& d : s.dividends)
        if (const auto t = stamp(d.date))
            dividends << '"' + QByteArray::number(*t) + "\":{\"amount\":" + noisy(d.amount) +
                             ",\"date\":" + QByteArray::number(*t) + '}';
    for (const Split& sp : s.splits)
        if (const auto t = stamp(sp.date))
            splits << '"' + QByteArray::number(*t) + "\":{\"date\":" + QByteArray::number(*t) +
                          ",\"numerator\":" + QByteArray::number(sp.numerator, 'f', 1) +
                          ",\"denominator\":" + QByteArray::number(sp.denominator, 'f', 1) +
                          ",\"splitRatio\":\"" + QByteArray::number(sp.numerator) + ':' +
                          QByteArray::number(sp.denominator) + "\"}";
    if (!dividends.isEmpty() || !splits.isEmpty()) {
        QList<QByteArray> parts;
        if (!dividends.isEmpty())
            parts << "\"dividends\":{" + dividends.join(',') + '}';
        if (!splits.isEmpty())
            parts << "\"splits\":{" + splits.join(',') + '}';
        result += ",\"events\":{" + parts.join(',') + '}';
    }
    result += ",\"indicators\":{\"quote\":[{\"open\":" + list(open) + ",\"high\":" + list(high) +
              ",\"low\":" + list(low) + ",\"close\":" + list(close) +
              ",\"volume\":" + list(volume) + "}],\"adjclose\":[{\"adjclose\":" + list(close) +
              "}]}}";
    return "{\"chart\":{\"result\":[" + result + "],\"error\":null}}";
}

QByteArray FakeChartService::blockedPage()
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Just a "
           "moment...</title><script>var challenge = \"4f1c9a\"; /* work it out, then reload "
           "*/</script></head><body><noscript>Enable JavaScript and cookies to "
           "continue</noscript></body></html>\n";
}

QByteArray FakeChartService::invalidCrumb()
{
    return "{\"finance\":{\"result\":null,\"error\":{\"code\":\"Unauthorized\","
           "\"description\":\"Invalid Crumb\"}}}";
}

FakeQuoteService::Response FakeChartService::route(const QString& path, const QUrlQuery& query)
{
    FakeQuoteService::Response r;
    r.delayMs = m_delayMs;
    if (m_crumb.on) {
        const QByteArray cookie = FakeQuoteService::header(m_service.currentHead(), "Cookie");
        if (path == u"/cookie") {
            // As the real cookie host: 404, with the cookie.
            r.status = 404;
            r.contentType = "text/html";
            r.body = "<html><body>Not Found</body></html>";
            if (m_crumb.setCookie)
                r.setCookie = m_crumb.cookie + "; Max-Age=31557600; Path=/; SameSite=none";
            return r;
        }
        const QByteArray& wanted = m_crumb.cookie;
        if (path == u"/v1/test/getcrumb") {
            r.contentType = "text/plain;charset=utf-8";
            if (cookie != wanted) {
                r.status = 401;
                r.body = "{\"finance\":{\"result\":null,\"error\":{\"code\":\"Unauthorized\","
                         "\"description\":\"Invalid Cookie\"}}}";
                return r;
            }
            r.body = m_crumb.crumbAnswer;
            return r;
        }
        if (m_crumb.refuseAlways || cookie != wanted ||
            query.queryItemValue(QStringLiteral("crumb"), QUrl::FullyDecoded).toUtf8() !=
                m_crumb.crumbAnswer.trimmed()) {
            r.status = 401;
            r.contentType = "application/json;charset=utf-8";
            r.body = invalidCrumb();
            return r;
        }
    }
    if (m_blocked) {
        r.contentType = "text/html; charset=utf-8";
        r.body = blockedPage();
        return r;
    }
    r.contentType = "application/json;charset=utf-8";
    const QString prefix = QStringLiteral("/v8/finance/chart/");
    const QString symbol = QUrl::fromPercentEncoding(path.mid(prefix.size()).toUtf8());
    auto refusals = m_refusals.find(symbol);
    if (refusals != m_refusals.end() && !refusals->isEmpty()) {
        FakeQuoteService::Response refused = refusals->takeFirst();
        refused.delayMs = m_delayMs;
        return refused;
    }
    const auto it = m_securities.constFind(symbol);
    if (!path.startsWith(prefix) || it == m_securities.cend()) {
        r.status = 404;
        r.body = notFound();
        return r;
    }
    bool ok1 = false, ok2 = false;
    const qint64 period1 = query.queryItemValue(QStringLiteral("period1")).toLongLong(&ok1);
    const qint64 period2 = query.queryItemValue(QStringLiteral("period2")).toLongLong(&ok2);
    if (!ok1 || !ok2 || query.queryItemValue(QStringLiteral("interval")) != u"1d") {
        r.status = 400;
        r.body = "{\"chart\":{\"result\":null,\"error\":{\"code\":\"Bad "
                 "Request\",\"description\":\"Invalid input\"}}}";
        return r;
    }
    r.body = answer(symbol, *it, period1, period2, m_today);
    return r;
}

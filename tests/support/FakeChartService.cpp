#include "FakeChartService.h"

#include <QDateTime>
#include <QTimeZone>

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
    m_service.setHandler([this](const QString& path, const QUrlQuery& query) { return route(path, query); });
}

void FakeChartService::setSecurity(const QString& symbol, const Security& security)
{
    m_securities.insert(symbol, security);
}

void FakeChartService::refuse(const QString& symbol, int times, int status, const QByteArray& retryAfter)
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

QList<FakeChartService::Bar> FakeChartService::barsFrom(const QList<FakeQuoteService::DailyRow>& rows)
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

QByteArray FakeChartService::answer(const QString& symbol, const Security& s, qint64 period1, qint64 period2)
{
    const QTimeZone zone(s.timeZone.toUtf8());
    QList<QByteArray> times, open, high, low, close, volume;
    std::optional<double> previousClose;
    const Bar* last = nullptr;
    qint64 lastTime = 0;
    for (const Bar& b : s.bars) {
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
    if (last && s.liveLastBar && &s.bars.last() == last) {
        lastTime = QDateTime(last->date, QTime(15, 45), zone).toSecsSinceEpoch();
        lastClose = s.liveClose;
        times << QByteArray::number(lastTime);
        open << value(last->open);
        high << value(std::max(last->high.value_or(0), s.liveClose));
        low << value(std::min(last->low.value_or(1e9), s.liveClose));
        close << noisy(s.liveClose);
        volume << (last->volume ? QByteArray::number(*last->volume * 2) : QByteArray("null"));
    }
    const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(lastTime ? lastTime : period1));
    QByteArray meta = "{\"currency\":\"USD\",\"symbol\":\"" + symbol.toUtf8() +
                      "\",\"exchangeName\":\"NMS\",\"instrumentType\":\"EQUITY\",\"gmtoffset\":" +
                      QByteArray::number(offset) + ",\"timezone\":\"" +
                      zone.abbreviation(QDateTime::fromSecsSinceEpoch(period1)).toUtf8() +
                      "\",\"exchangeTimezoneName\":\"" + s.timeZone.toUtf8() + "\"";
    if (last) {
        meta += ",\"regularMarketPrice\":" + noisy(lastClose) + ",\"regularMarketTime\":" +
                QByteArray::number(lastTime) + ",\"regularMarketDayHigh\":" +
                value(s.liveLastBar ? std::max(last->high.value_or(0), s.liveClose) : last->high) +
                ",\"regularMarketDayLow\":" +
                value(s.liveLastBar ? std::min(last->low.value_or(1e9), s.liveClose) : last->low) +
                ",\"regularMarketVolume\":" +
                QByteArray::number(last->volume.value_or(0) * (s.liveLastBar ? 2 : 1));
    }
    if (previousClose)
        meta += ",\"chartPreviousClose\":" + noisy(*previousClose);
    meta += ",\"priceHint\":" + QByteArray::number(s.priceHint) + ",\"dataGranularity\":\"1d\",\"range\":\"\"}";
    QByteArray result = "{\"meta\":" + meta;
    if (!times.isEmpty())
        result += ",\"timestamp\":" + list(times);
    result += ",\"indicators\":{\"quote\":[{\"open\":" + list(open) + ",\"high\":" + list(high) + ",\"low\":" +
              list(low) + ",\"close\":" + list(close) + ",\"volume\":" + list(volume) + "}],\"adjclose\":[{\"adjclose\":" +
              list(close) + "}]}}";
    return "{\"chart\":{\"result\":[" + result + "],\"error\":null}}";
}

FakeQuoteService::Response FakeChartService::route(const QString& path, const QUrlQuery& query)
{
    FakeQuoteService::Response r;
    r.delayMs = m_delayMs;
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
        r.body = "{\"chart\":{\"result\":null,\"error\":{\"code\":\"Bad Request\",\"description\":\"Invalid input\"}}}";
        return r;
    }
    r.body = answer(symbol, *it, period1, period2);
    return r;
}

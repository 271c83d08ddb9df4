// SPDX-License-Identifier: GPL-3.0-or-later
#include "MassiveSource.h"

#include "MassiveGrouped.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTimeZone>

#include <cmath>

namespace {

struct Bar
{
    QDate date;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;

    bool operator==(const Bar& o) const
    {
        return date == o.date && open == o.open && high == o.high && low == o.low &&
               close == o.close && volume == o.volume;
    }
};

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// Reads one page of bars into `bars` and its next page's address into `next`; false with
// `failure` set when the page is not a sound answer.
bool readPage(const QByteArray& body, QList<Bar>& bars, QString& next, FetchFailure& failure)
{
    auto fail = [&](const QString& why) {
        failure.kind = FetchFailure::BadAnswer;
        failure.message = why;
        return false;
    };
    const QByteArray trimmed = body.trimmed();
    if (!ChartQuotes::looksLikeJson(trimmed)) {
        failure = FetchFailure::blocked(failure.host);
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
    if (!doc.isObject())
        return fail(doc.isNull()
                        ? QStringLiteral("not an answer of bars (%1)").arg(error.errorString())
                        : QStringLiteral("not an answer of bars"));
    const QJsonObject o = doc.object();
    const QString status = o.value(QStringLiteral("status")).toString();
    if (status != u"OK" && status != u"DELAYED") {
        const QString said = o.value(QStringLiteral("error"))
                                 .toString(o.value(QStringLiteral("message")).toString());
        return fail(said.isEmpty() ? QStringLiteral("the answer's status is \"%1\"").arg(status)
                                   : said);
    }
    const QJsonValue results = o.value(QStringLiteral("results"));
    if (!results.isUndefined() && !results.isArray())
        return fail(QStringLiteral("its results are not a list of bars"));
    int index = 0;
    for (const QJsonValue& v : results.toArray()) {
        ++index;
        const QJsonObject b = v.toObject();
        for (const char* needed : {"t", "o", "h", "l", "c", "v"})
            if (!b.value(QLatin1String(needed)).isDouble())
                return fail(QStringLiteral("bar %1 has no number %2")
                                .arg(index)
                                .arg(QLatin1String(needed)));
        bars.append(
            {MassiveSource::barDate(qint64(b.value(QStringLiteral("t")).toDouble())),
             b.value(QStringLiteral("o")).toDouble(), b.value(QStringLiteral("h")).toDouble(),
             b.value(QStringLiteral("l")).toDouble(), b.value(QStringLiteral("c")).toDouble(),
             b.value(QStringLiteral("v")).toDouble()});
    }
    next = o.value(QStringLiteral("next_url")).toString();
    return true;
}

// The bars of the days asked, newest first; a day twice is kept once when both bars agree.
bool toRecords(const QList<Bar>& bars, const QDate& first, const QDate& last,
               QuoteRecordList& records, FetchFailure& failure)
{
    auto fail = [&](FetchFailure::Kind kind, const QString& why) {
        failure.kind = kind;
        failure.message = why;
        return false;
    };
    QMap<QDate, Bar> byDay;
    for (const Bar& b : bars) {
        if (b.date < first || b.date > last)
            continue;
        const auto seen = byDay.constFind(b.date);
        if (seen != byDay.cend()) {
            if (!(*seen == b))
                return fail(FetchFailure::BadAnswer,
                            QStringLiteral("%1 comes twice, with different figures")
                                .arg(b.date.toString(Qt::ISODate)));
            continue;
        }
        // Checked before it becomes an integer: a volume beyond 64 bits must not wrap.
        if (!storableVolume(b.volume))
            return fail(FetchFailure::BadAnswer, QStringLiteral("%1: volume %2 is out of range")
                                                     .arg(b.date.toString(Qt::ISODate))
                                                     .arg(b.volume));
        byDay.insert(b.date, b);
    }
    if (byDay.isEmpty())
        return fail(FetchFailure::NoRows,
                    QStringLiteral("the answer holds no days for the days asked"));
    for (auto it = byDay.cend(); it != byDay.cbegin();) {
        const Bar& b = *--it;
        const QuoteRecord r{b.date, b.open, b.high, b.low, b.close, qint64(std::llround(b.volume))};
        const QString problem = quoteRecordProblem(r);
        if (!problem.isEmpty())
            return fail(FetchFailure::BadAnswer, problem);
        records.append(r); // newest first
    }
    return true;
}

} // namespace

bool MassiveSource::isUsSymbol(const QString& chartSymbol)
{
    const QString s = chartSymbol.trimmed();
    return !s.isEmpty() && !s.startsWith(u'^') && !s.contains(u'.') && !s.contains(u'=');
}

QDate MassiveSource::barDate(qint64 msecs)
{
    // Made once: each bar of every answer is read in it.
    static const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(msecs, newYork);
    // Bars are stamped at their start (midnight), at the close (the grouped answer, 4 PM) or at
    // the evening session's start (8 PM or later): only the last belongs to the next day.
    return start.time() >= QTime(18, 0) ? start.date().addDays(1) : start.date();
}

QUrl MassiveSource::historyRequest(const QString& symbol, const QDate& first,
                                   const QDate& last) const
{
    QString base = baseUrl().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl::fromEncoded(
        base.toUtf8() + "/v2/aggs/ticker/" +
            QUrl::toPercentEncoding(description().sourceSymbol(symbol.trimmed())) +
            "/range/1/day/" + first.toString(Qt::ISODate).toLatin1() + '/' +
            last.toString(Qt::ISODate).toLatin1() + "?adjusted=false&sort=asc",
        QUrl::StrictMode);
}

HttpHeaders MassiveSource::requestHeaders() const
{
    // The key goes in a header only: addresses are logged, headers are not.
    if (key().isEmpty())
        return {};
    return {{QByteArrayLiteral("Authorization"), "Bearer " + key().toUtf8()}};
}

QuoteHistory MassiveSource::askHistory(const QString& symbol, const QDate& first, const QDate& last)
{
    QuoteHistory h;
    const QString host = QUrl(baseUrl()).host();
    if (!isUsSymbol(symbol)) {
        h.failure.kind = FetchFailure::NotFound;
        h.failure.unserved = true;
        h.failure.host = host;
        h.failure.message = QStringLiteral("Massive serves US securities only");
        return h;
    }
    if (key().isEmpty()) {
        h.failure.kind = FetchFailure::KeyRefused;
        h.failure.host = host;
        h.failure.message =
            QStringLiteral("no key is set (Services/%1)").arg(description().accountKey.key);
        return h;
    }
    QList<Bar> bars;
    QUrl url = historyRequest(symbol, first, last);
    QSet<QUrl> asked;
    while (true) {
        asked.insert(url);
        QString next;
        h = ask(url, [&](const QByteArray& body, QuoteHistory& got) {
            return readPage(body, bars, next, got.failure);
        });
        if (h.failure.failed())
            break;
        if (next.isEmpty()) {
            if (toRecords(bars, first, last, h.records, h.failure))
                break;
            h.records.clear();
            h.failure.host = url.host();
            break;
        }
        const QUrl nextUrl = url.resolved(QUrl(next));
        // The key goes with every page: never to another host, and never round in a circle.
        if (!sameOrigin(nextUrl, url) || asked.contains(nextUrl)) {
            h.failure.kind = FetchFailure::BadAnswer;
            h.failure.host = url.host();
            h.failure.message =
                asked.contains(nextUrl)
                    ? QStringLiteral("its next page is one already read")
                    : QStringLiteral("its next page is on another host (%1)").arg(nextUrl.host());
            break;
        }
        url = nextUrl;
    }
    if (h.failure.kind == FetchFailure::HttpStatus &&
        (h.failure.status == 401 || h.failure.status == 403)) {
        h.failure.kind = FetchFailure::KeyRefused;
        h.failure.message = QStringLiteral("the key was refused (%1)").arg(h.failure.message);
    }
    return h;
}

bool MassiveSource::servesMarketDayOf(const QString& symbol) const
{
    return isUsSymbol(symbol);
}

std::optional<QUrl> MassiveSource::marketDayRequest(const QDate& day) const
{
    QString base = baseUrl().trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl::fromEncoded(base.toUtf8() + "/v2/aggs/grouped/locale/us/market/stocks/" +
                                 day.toString(Qt::ISODate).toLatin1() + "?adjusted=false",
                             QUrl::StrictMode);
}

MarketDay MassiveSource::marketDay(const QDate& day)
{
    MarketDay d;
    d.date = day;
    const QUrl url = *marketDayRequest(day);
    if (key().isEmpty()) {
        d.failure.kind = FetchFailure::KeyRefused;
        d.failure.host = url.host();
        d.failure.message =
            QStringLiteral("no key is set (Services/%1)").arg(description().accountKey.key);
        return d;
    }
    const std::optional<QByteArray> body = get(url, d.failure);
    if (body) {
        d.failure.host = url.host();
        if (MassiveGrouped::read(*body, day, d))
            d.failure.host.clear();
    }
    if (d.failure.kind == FetchFailure::HttpStatus &&
        (d.failure.status == 401 || d.failure.status == 403)) {
        d.failure.kind = FetchFailure::KeyRefused;
        d.failure.message = QStringLiteral("the key was refused (%1)").arg(d.failure.message);
    }
    return d;
}

CurrentQuoteAnswer MassiveSource::currentQuote(const QString&, const QDate&)
{
    return {}; // no quote of the day in progress on the free plan
}

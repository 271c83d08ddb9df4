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

// The answer as a JSON object of status OK (or DELAYED); false with `failure` set when it is not
// one. `what` names what the answer should hold: "bars".
bool readObject(const QByteArray& body, const QString& what, QJsonObject& o, FetchFailure& failure)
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
                        ? QStringLiteral("not an answer of %1 (%2)").arg(what, error.errorString())
                        : QStringLiteral("not an answer of %1").arg(what));
    o = doc.object();
    const QString status = o.value(QStringLiteral("status")).toString();
    if (status != u"OK" && status != u"DELAYED") {
        const QString said = o.value(QStringLiteral("error"))
                                 .toString(o.value(QStringLiteral("message")).toString());
        return fail(said.isEmpty() ? QStringLiteral("the answer's status is \"%1\"").arg(status)
                                   : said);
    }
    return true;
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
    QJsonObject o;
    if (!readObject(body, QStringLiteral("bars"), o, failure))
        return false;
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

// Reads one page of `ticker`'s splits into `splits` and its next page's address into `next`;
// false with `failure` set when the page is not a sound answer.
bool readSplitsPage(const QByteArray& body, const QString& ticker,
                    QList<ChartQuotes::Split>& splits, QString& next, FetchFailure& failure)
{
    auto fail = [&](const QString& why) {
        failure.kind = FetchFailure::BadAnswer;
        failure.message = why;
        return false;
    };
    QJsonObject o;
    if (!readObject(body, QStringLiteral("splits"), o, failure))
        return false;
    const QJsonValue results = o.value(QStringLiteral("results"));
    if (!results.isUndefined() && !results.isArray())
        return fail(QStringLiteral("its results are not a list of splits"));
    int index = 0;
    for (const QJsonValue& v : results.toArray()) {
        ++index;
        const QJsonObject s = v.toObject();
        const QDate date =
            QDate::fromString(s.value(QStringLiteral("execution_date")).toString(), Qt::ISODate);
        if (!date.isValid())
            return fail(QStringLiteral("split %1 has no execution date").arg(index));
        // Earlier prices are divided by the ratio: it must be a positive number.
        for (const char* needed : {"split_from", "split_to"}) {
            const QJsonValue n = s.value(QLatin1String(needed));
            if (!n.isDouble() || !std::isfinite(n.toDouble()) || n.toDouble() <= 0)
                return fail(QStringLiteral("split %1 has no positive number %2")
                                .arg(index)
                                .arg(QLatin1String(needed)));
        }
        const QJsonValue of = s.value(QStringLiteral("ticker"));
        if (!of.isUndefined() && of.toString() != ticker)
            return fail(
                QStringLiteral("split %1 is of another ticker (%2)").arg(index).arg(of.toString()));
        // split_to shares for split_from: 2 for 1 is 2:1, a reverse 1 for 10 is 1:10.
        splits.append({date, s.value(QStringLiteral("split_to")).toDouble(),
                       s.value(QStringLiteral("split_from")).toDouble()});
    }
    next = o.value(QStringLiteral("next_url")).toString();
    return true;
}

// The splits of the days asked, by day; a day twice is kept once when both splits agree.
bool toSplits(const QList<ChartQuotes::Split>& splits, const QDate& first, const QDate& last,
              QList<ChartQuotes::Split>& kept, FetchFailure& failure)
{
    QMap<QDate, ChartQuotes::Split> byDay;
    for (const ChartQuotes::Split& s : splits) {
        if (s.date < first || s.date > last)
            continue;
        const auto seen = byDay.constFind(s.date);
        if (seen != byDay.cend() &&
            (seen->numerator != s.numerator || seen->denominator != s.denominator)) {
            failure.kind = FetchFailure::BadAnswer;
            failure.message = QStringLiteral("%1 has two different splits (%2 and %3)")
                                  .arg(s.date.toString(Qt::ISODate), seen->ratio(), s.ratio());
            return false;
        }
        byDay.insert(s.date, s);
    }
    kept = byDay.values();
    return true;
}

// The records (newest first) put on the scale of the days after each split: Massive's prices are
// as traded, and the stored history is adjusted for a split after it (SplitAdjust), so the days
// before a split in the same answer must be too for the records to join. Rounded to four places,
// the finest Massive serves (sub-penny prices under a dollar).
bool rescale(QuoteRecordList& records, const QList<ChartQuotes::Split>& splits,
             FetchFailure& failure)
{
    for (QuoteRecord& r : records) {
        double factor = 1;
        for (const ChartQuotes::Split& s : splits)
            if (s.date > r.date)
                factor *= s.factor();
        if (factor == 1)
            continue;
        auto price = [&](double v) { return std::round(v / factor * 1e4) / 1e4; };
        const double volume = double(r.volume) * factor;
        failure.kind = FetchFailure::BadAnswer;
        if (!storableVolume(volume)) {
            failure.message = QStringLiteral("%1: volume %2 is out of range")
                                  .arg(r.date.toString(Qt::ISODate))
                                  .arg(volume);
            return false;
        }
        const QuoteRecord was = r;
        r = {r.date,       price(r.open),  price(r.high),
             price(r.low), price(r.close), qint64(std::llround(volume))};
        // A price that vanishes would be stored as no trade at all.
        if ((was.low > 0 && r.low == 0) || (was.close > 0 && r.close == 0))
            failure.message = QStringLiteral("%1: its prices are too small after a split (%2)")
                                  .arg(r.date.toString(Qt::ISODate))
                                  .arg(factor);
        else
            failure.message = quoteRecordProblem(r);
        if (!failure.message.isEmpty())
            return false;
        failure.kind = FetchFailure::None;
    }
    return true;
}

// The base address without spaces or a slash at its end, for a path to follow.
QByteArray trimmedBase(const QString& setting)
{
    QString base = setting.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base.toUtf8();
}

// A failure as the user reads it: whom it was asked of, and what went wrong.
QString describe(const FetchFailure& f)
{
    return f.host.isEmpty() ? f.message : f.host + QStringLiteral(": ") + f.message;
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
    const QByteArray base = trimmedBase(baseUrl());
    return QUrl::fromEncoded(
        base + "/v2/aggs/ticker/" +
            QUrl::toPercentEncoding(description().sourceSymbol(symbol.trimmed())) +
            "/range/1/day/" + first.toString(Qt::ISODate).toLatin1() + '/' +
            last.toString(Qt::ISODate).toLatin1() + "?adjusted=false&sort=asc",
        QUrl::StrictMode);
}

QUrl MassiveSource::splitsRequest(const QString& symbol, const QDate& first,
                                  const QDate& last) const
{
    const QByteArray base = trimmedBase(baseUrl());
    // The most a page holds: a security's splits over years fit on one.
    return QUrl::fromEncoded(
        base + "/v3/reference/splits?ticker=" +
            QUrl::toPercentEncoding(description().sourceSymbol(symbol.trimmed())) +
            "&execution_date.gte=" + first.toString(Qt::ISODate).toLatin1() +
            "&execution_date.lte=" + last.toString(Qt::ISODate).toLatin1() +
            "&order=asc&sort=execution_date&limit=1000",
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
    const QUrl request = historyRequest(symbol, first, last);
    QList<Bar> bars;
    h = askPages(request, [&](const QByteArray& body, QString& next, FetchFailure& failure) {
        return readPage(body, bars, next, failure);
    });
    if (h.failure.failed())
        return h;
    if (!toRecords(bars, first, last, h.records, h.failure)) {
        h.records.clear();
        h.failure.host = request.host();
        return h;
    }
    h.events = askSplits(symbol, first, last);
    if (!rescale(h.records, h.events.splits, h.failure)) {
        h.records.clear();
        h.events = {};
        h.failure.host = request.host();
    }
    return h;
}

QuoteHistory MassiveSource::askPages(QUrl url, const PageReader& read)
{
    QuoteHistory h;
    QSet<QUrl> asked;
    while (true) {
        asked.insert(url);
        QString next;
        h = ask(url, [&](const QByteArray& body, QuoteHistory& got) {
            return read(body, next, got.failure);
        });
        if (h.failure.failed() || next.isEmpty())
            break;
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
    // Adjusted for the splits since that day, as a stored history is: a split after a security's
    // last stored day then shows at the overlap check, as the raw prices of both would not.
    return QUrl::fromEncoded(base.toUtf8() + "/v2/aggs/grouped/locale/us/market/stocks/" +
                                 day.toString(Qt::ISODate).toLatin1() + "?adjusted=true",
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

ChartQuotes::Events MassiveSource::askSplits(const QString& symbol, const QDate& first,
                                             const QDate& last)
{
    const QUrl url = splitsRequest(symbol, first, last);
    const QString ticker = description().sourceSymbol(symbol.trimmed());
    QList<ChartQuotes::Split> splits;
    QuoteHistory h = askPages(url, [&](const QByteArray& body, QString& next, FetchFailure& f) {
        return readSplitsPage(body, ticker, splits, next, f);
    });
    ChartQuotes::Events events;
    if (!h.failure.failed() && toSplits(splits, first, last, events.splits, h.failure))
        return events;
    // The bars stand without them: the overlap check then reports a difference, never adjusts.
    h.failure.host = url.host();
    events.splits.clear();
    events.notListed = describe(h.failure);
    return events;
}

CurrentQuoteAnswer MassiveSource::currentQuote(const QString&, const QDate&)
{
    return {}; // no quote of the day in progress on the free plan
}

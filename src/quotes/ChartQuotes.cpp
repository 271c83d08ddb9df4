// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartQuotes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ChartQuotes {

bool looksLikeJson(const QByteArray& body)
{
    const QByteArray t = body.trimmed();
    return t.startsWith('{') || t.startsWith('[');
}

QStringList bases(const QString& setting)
{
    QStringList bases;
    for (const QString& part : setting.split(u',')) {
        const QString base = part.trimmed();
        if (!base.isEmpty() && !bases.contains(base))
            bases << base;
    }
    // The service answers under two names; when one turns us away the other may not.
    if (bases.size() == 1) {
        const QUrl url(bases.first());
        const QString host = url.host();
        for (const auto& [from, to] : {std::pair{"query2.", "query1."}, {"query1.", "query2."}}) {
            if (host.startsWith(QLatin1String(from))) {
                QUrl other = url;
                other.setHost(QLatin1String(to) + host.mid(7));
                bases << other.toString();
                break;
            }
        }
    }
    return bases;
}

QUrl requestUrl(const QString& baseUrl, const QString& symbol, const QDate& first,
                const QDate& last)
{
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    // A day wider on both sides: a bar is stamped in its exchange's time zone, up to 14 hours off
    // UTC (Sydney's morning is the evening before in UTC). The answer is cut to the days asked for.
    const qint64 from =
        QDateTime(first.addDays(-1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 to = QDateTime(last.addDays(2), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    return QUrl::fromEncoded(
        base.toUtf8() + "/v8/finance/chart/" + QUrl::toPercentEncoding(symbol.trimmed()) +
            "?period1=" + QByteArray::number(from) + "&period2=" + QByteArray::number(to) +
            "&interval=1d&events=div%7Csplit&includePrePost=false",
        QUrl::StrictMode);
}

namespace {

// What both readings take from an answer: the bars by calendar day and the meta block.
struct Answer
{
    QMap<QDate, QuoteRecord> byDay; // the later stamped bar of a day wins
    QJsonObject meta;
    QJsonObject events;
    QTimeZone zone;
    int decimals = 2;
};

bool readAnswer(const QByteArray& json, const QDate& first, const QDate& last, Answer& answer,
                FetchFailure& failure)
{
    auto bad = [&](const QString& why) {
        failure.kind = FetchFailure::BadAnswer;
        failure.message = why;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        // A page or any other text where JSON should be: the service turned the request away
        // (a proof-of-work page, a consent page). A JSON answer cut short is only a bad answer.
        if (!looksLikeJson(json)) {
            failure = FetchFailure::blocked(failure.host);
            return false;
        }
        return bad(QStringLiteral("not a chart answer (%1)").arg(parseError.errorString()));
    }
    const QJsonObject chart = doc.object().value(QStringLiteral("chart")).toObject();
    const QJsonValue err = chart.value(QStringLiteral("error"));
    if (err.isObject()) {
        const QString code = err.toObject().value(QStringLiteral("code")).toString();
        failure.kind = code.compare(u"Not Found", Qt::CaseInsensitive) == 0
                           ? FetchFailure::NotFound
                           : FetchFailure::BadAnswer;
        failure.message = err.toObject()
                              .value(QStringLiteral("description"))
                              .toString(code.isEmpty() ? QStringLiteral("error") : code);
        return false;
    }
    const QJsonValue results = chart.value(QStringLiteral("result"));
    if (!results.isArray() || !results.toArray().at(0).isObject())
        return bad(QStringLiteral("not a chart answer"));
    const QJsonObject result = results.toArray().at(0).toObject();
    answer.meta = result.value(QStringLiteral("meta")).toObject();
    answer.events = result.value(QStringLiteral("events")).toObject();

    // The shape is checked before a bar is read: a list that is not one, or lists of different
    // lengths, would pair one day's stamp with another day's prices.
    const QJsonValue stamps = result.value(QStringLiteral("timestamp"));
    if (!stamps.isUndefined() && !stamps.isArray())
        return bad(QStringLiteral("timestamp is not a list"));
    const QJsonArray timestamps = stamps.toArray();
    const QJsonValue indicators = result.value(QStringLiteral("indicators"));
    if (!indicators.isUndefined() && !indicators.isObject())
        return bad(QStringLiteral("indicators is not an object"));
    const QJsonValue quotes = indicators.toObject().value(QStringLiteral("quote"));
    if (!quotes.isUndefined() && !quotes.isArray())
        return bad(QStringLiteral("indicators.quote is not a list"));
    const QJsonValue first0 = quotes.toArray().at(0);
    if (!first0.isUndefined() && !first0.isObject())
        return bad(QStringLiteral("indicators.quote[0] is not an object"));
    const QJsonObject quote = first0.toObject();
    QJsonArray series[5];
    const char* const names[5] = {"open", "high", "low", "close", "volume"};
    for (int k = 0; k < 5; ++k) {
        const QJsonValue v = quote.value(QLatin1String(names[k]));
        // Without bars the service leaves the lists out; a missing volume is 0.
        if (v.isUndefined() && (timestamps.isEmpty() || k == 4))
            continue;
        if (!v.isArray())
            return bad(QStringLiteral("%1 is not a list").arg(QLatin1String(names[k])));
        series[k] = v.toArray();
        if (series[k].size() != timestamps.size())
            return bad(QStringLiteral("%1 has %2 values for %3 time stamps")
                           .arg(QLatin1String(names[k]))
                           .arg(series[k].size())
                           .arg(timestamps.size()));
    }
    const QJsonArray &open = series[0], &high = series[1], &low = series[2], &close = series[3],
                     &volume = series[4];

    answer.zone =
        QTimeZone(answer.meta.value(QStringLiteral("exchangeTimezoneName")).toString().toUtf8());
    if (!answer.zone.isValid())
        answer.zone = QTimeZone::utc();
    answer.decimals = std::clamp(answer.meta.value(QStringLiteral("priceHint")).toInt(2), 0, 8);
    const double scale = std::pow(10.0, answer.decimals);
    auto price = [&](const QJsonValue& v) { return std::round(v.toDouble() * scale) / scale; };

    QMap<QDate, qint64> stampOf; // the stamp of the bar kept for each day
    for (qsizetype i = 0; i < timestamps.size(); ++i) {
        if (!timestamps.at(i).isDouble())
            return bad(QStringLiteral("time stamp %1 is not a number").arg(i + 1));
        const double seconds = timestamps.at(i).toDouble();
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e11)
            return bad(QStringLiteral("a bar with time stamp %1").arg(seconds));
        const QDate day = QDateTime::fromSecsSinceEpoch(qint64(seconds), answer.zone).date();
        const QString dayText = day.toString(Qt::ISODate);
        for (int k = 0; k < 5; ++k) {
            const QJsonValue v = series[k].at(i);
            if (!v.isNull() && !v.isUndefined() && !v.isDouble())
                return bad(
                    QStringLiteral("%1: %2 is not a number").arg(dayText, QLatin1String(names[k])));
        }
        if (!open.at(i).isDouble() || !high.at(i).isDouble() || !low.at(i).isDouble() ||
            !close.at(i).isDouble())
            continue; // a day without trades comes with nulls
        if (!day.isValid() || (last.isValid() && day > last) || (first.isValid() && day < first))
            continue;
        const double v = volume.at(i).isDouble() ? volume.at(i).toDouble() : 0;
        // Checked before it becomes an integer: a volume beyond 64 bits must not wrap.
        if (!storableVolume(v))
            return bad(QStringLiteral("%1: volume %2 is out of range").arg(dayText).arg(v));
        const QuoteRecord record{
            day,      price(open.at(i)), price(high.at(i)), price(low.at(i)), price(close.at(i)),
            qint64(v)};
        const QString problem = quoteRecordProblem(record);
        if (!problem.isEmpty())
            return bad(problem);
        // A day's bar comes again, stamped later, while its market is open: the later one is
        // the day's. The same stamp twice is one bar, so it must say the same both times.
        const qint64 stamp = qint64(seconds);
        const auto kept = stampOf.constFind(day);
        if (kept != stampOf.cend() && *kept == stamp && !sameRecord(answer.byDay[day], record))
            return bad(QStringLiteral("%1: two different bars with time stamp %2")
                           .arg(dayText)
                           .arg(stamp));
        if (kept != stampOf.cend() && *kept > stamp)
            continue;
        stampOf.insert(day, stamp);
        answer.byDay.insert(day, record);
    }
    return true;
}

} // namespace

bool parseAnswer(const QByteArray& json, const QDate& first, const QDate& last,
                 QuoteRecordList& records, FetchFailure* failure)
{
    records.clear();
    Answer answer;
    FetchFailure why;
    if (!readAnswer(json, first, last, answer, why) || answer.byDay.isEmpty()) {
        if (!why.failed()) {
            why.kind = FetchFailure::NoRows;
            why.message = QStringLiteral("the answer holds no daily bars for the days asked");
        }
        if (failure)
            *failure = why;
        return false;
    }
    for (auto it = answer.byDay.cend(); it != answer.byDay.cbegin();)
        records.append(*--it); // newest first, as the classic service writes them
    return true;
}

QUrl quoteRequestUrl(const QString& baseUrl, const QString& symbol, const QDate& today)
{
    return requestUrl(baseUrl, symbol, today.addDays(-7), today);
}

QString Split::ratio() const
{
    return QString::number(numerator, 'g', 10) + u':' + QString::number(denominator, 'g', 10);
}

Events parseEvents(const QByteArray& json)
{
    Events events;
    Answer answer;
    FetchFailure why;
    if (!readAnswer(json, QDate(), QDate(), answer, why))
        return events;
    events.decimals = answer.decimals;
    // Each event is an object keyed by its time stamp, with the same time stamp in "date".
    auto day = [&](const QJsonObject& e) {
        const QJsonValue t = e.value(QStringLiteral("date"));
        return t.isDouble()
                   ? QDateTime::fromSecsSinceEpoch(qint64(t.toDouble()), answer.zone).date()
                   : QDate();
    };
    const QJsonObject splits = answer.events.value(QStringLiteral("splits")).toObject();
    for (auto it = splits.begin(); it != splits.end(); ++it) {
        const QJsonObject e = it.value().toObject();
        const Split s{day(e), e.value(QStringLiteral("numerator")).toDouble(),
                      e.value(QStringLiteral("denominator")).toDouble()};
        if (s.date.isValid() && s.numerator > 0 && s.denominator > 0 && std::isfinite(s.factor()))
            events.splits.append(s);
    }
    const QJsonObject dividends = answer.events.value(QStringLiteral("dividends")).toObject();
    for (auto it = dividends.begin(); it != dividends.end(); ++it) {
        const QJsonObject e = it.value().toObject();
        // Amounts come with the noise of single precision (0.12999999523162842 for 0.13).
        const Dividend d{
            day(e),
            QByteArray::number(e.value(QStringLiteral("amount")).toDouble(), 'g', 7).toDouble()};
        if (d.date.isValid())
            events.dividends.append(d);
    }
    auto byDate = [](const auto& a, const auto& b) { return a.date < b.date; };
    std::stable_sort(events.splits.begin(), events.splits.end(), byDate);
    std::stable_sort(events.dividends.begin(), events.dividends.end(), byDate);
    return events;
}

CurrentQuote parseCurrentQuote(const QByteArray& json, const QDate& today)
{
    CurrentQuote q;
    Answer answer;
    if (!readAnswer(json, QDate(), QDate(), answer, q.failure))
        return q;
    const QJsonObject& meta = answer.meta;
    const QJsonValue price = meta.value(QStringLiteral("regularMarketPrice"));
    const QJsonValue time = meta.value(QStringLiteral("regularMarketTime"));
    if (!price.isDouble() || !time.isDouble()) {
        q.failure.kind = FetchFailure::NoRows;
        q.failure.message = QStringLiteral("the answer holds no current price (no trades)");
        return q;
    }
    if (!storablePrice(price.toDouble()) || std::abs(time.toDouble()) > 1e11) {
        q.failure.kind = FetchFailure::BadAnswer;
        q.failure.message = QStringLiteral("current price %1 at time %2 is out of range")
                                .arg(price.toDouble())
                                .arg(time.toDouble());
        return q;
    }
    const double scale = std::pow(10.0, answer.decimals);
    auto rounded = [&](double v) { return std::round(v * scale) / scale; };
    auto number = [&](const char* key) -> std::optional<double> {
        const QJsonValue v = meta.value(QLatin1String(key));
        return v.isDouble() && storablePrice(v.toDouble()) ? std::optional<double>(v.toDouble())
                                                           : std::nullopt;
    };

    q.valid = true;
    q.decimals = answer.decimals;
    q.symbol = meta.value(QStringLiteral("symbol")).toString();
    q.price = rounded(price.toDouble());
    q.time = QDateTime::fromSecsSinceEpoch(qint64(time.toDouble()), answer.zone);
    const QDate day = q.time.date();

    // The change is against the last close before the market's day.
    std::optional<double> previous;
    auto before = answer.byDay.lowerBound(day);
    if (before != answer.byDay.cbegin())
        previous = std::prev(before)->close;
    else if (auto p = number("previousClose"))
        previous = rounded(*p);
    if (previous && *previous != 0) {
        q.change = *q.price - *previous;
        q.changePercent = 100.0 * *q.change / *previous;
    }

    // The day's own figures only when the market has traded today: they are stored as today's
    // record, and a holiday or a market still on yesterday must not give one.
    if (day == today) {
        const auto bar = answer.byDay.constFind(day);
        const bool hasBar = bar != answer.byDay.cend();
        auto dayFigure = [&](const char* key, double QuoteRecord::*field) -> std::optional<double> {
            if (auto v = number(key))
                return rounded(*v);
            return hasBar ? std::optional<double>((*bar).*field) : std::nullopt;
        };
        if (hasBar)
            q.open = bar->open;
        q.high = dayFigure("regularMarketDayHigh", &QuoteRecord::high);
        q.low = dayFigure("regularMarketDayLow", &QuoteRecord::low);
        const QJsonValue v = meta.value(QStringLiteral("regularMarketVolume"));
        if (v.isDouble() && storableVolume(v.toDouble()))
            q.volume = qint64(v.toDouble());
        else if (hasBar)
            q.volume = bar->volume;
    }
    return q;
}

} // namespace ChartQuotes

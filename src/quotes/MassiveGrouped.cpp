// SPDX-License-Identifier: GPL-3.0-or-later
#include "MassiveGrouped.h"

#include "MassiveSource.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace MassiveGrouped {

std::optional<QJsonObject> answer(const QByteArray& body, FetchFailure& failure)
{
    const QByteArray trimmed = body.trimmed();
    if (!ChartQuotes::looksLikeJson(trimmed)) {
        failure = FetchFailure::blocked(failure.host);
        return std::nullopt;
    }
    failure.kind = FetchFailure::BadAnswer;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
    if (!doc.isObject()) {
        failure.message =
            doc.isNull() ? QStringLiteral("not an answer of bars (%1)").arg(error.errorString())
                         : QStringLiteral("not an answer of bars");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const QString status = o.value(QLatin1String("status")).toString();
    if (status != u"OK" && status != u"DELAYED") {
        const QString said =
            o.value(QLatin1String("error")).toString(o.value(QLatin1String("message")).toString());
        failure.message =
            said.isEmpty() ? QStringLiteral("the answer's status is \"%1\"").arg(status) : said;
        return std::nullopt;
    }
    failure.kind = FetchFailure::None;
    return o;
}

bool read(const QByteArray& body, const QDate& day, MarketDay& out)
{
    out.date = day;
    out.bars.clear();
    auto fail = [&](const QString& why) {
        out.bars.clear();
        out.failure.kind = FetchFailure::BadAnswer;
        out.failure.message = why;
        return false;
    };
    const std::optional<QJsonObject> o = answer(body, out.failure);
    if (!o) {
        out.bars.clear();
        return false;
    }
    const QJsonValue results = o->value(QLatin1String("results"));
    if (!results.isUndefined() && !results.isNull() && !results.isArray())
        return fail(QStringLiteral("its results are not a list of bars"));
    const QJsonArray bars = results.toArray();
    const QJsonValue counted = o->value(QLatin1String("resultsCount"));
    if (counted.isDouble() && counted.toDouble() != double(bars.size()))
        return fail(QStringLiteral("it counts %1 bars and holds %2")
                        .arg(counted.toDouble())
                        .arg(bars.size()));
    const QString dayText = day.toString(Qt::ISODate);
    out.bars.reserve(bars.size());
    int index = 0;
    for (const QJsonValue& v : bars) {
        ++index;
        if (!v.isObject())
            return fail(QStringLiteral("bar %1 is not a bar").arg(index));
        const QJsonObject b = v.toObject();
        const QString ticker = b.value(QLatin1String("T")).toString();
        if (ticker.isEmpty())
            return fail(QStringLiteral("bar %1 has no ticker").arg(index));
        double n[6];
        static const char* const names[6] = {"t", "o", "h", "l", "c", "v"};
        for (int f = 0; f < 6; ++f) {
            const QJsonValue x = b.value(QLatin1String(names[f]));
            if (!x.isDouble())
                return fail(
                    QStringLiteral("%1 has no number %2").arg(ticker, QLatin1String(names[f])));
            n[f] = x.toDouble();
            if (!std::isfinite(n[f]) || n[f] < 0)
                return fail(
                    QStringLiteral("%1: %2 is %3").arg(ticker, QLatin1String(names[f])).arg(n[f]));
        }
        const QDate date = MassiveSource::barDate(qint64(n[0]));
        if (date != day)
            return fail(QStringLiteral("%1's bar is of %2, not of %3")
                            .arg(ticker, date.toString(Qt::ISODate), dayText));
        const QString symbol = MassiveSource::description().chartSymbol(ticker);
        if (out.bars.contains(symbol))
            return fail(QStringLiteral("%1 comes twice").arg(ticker));
        // Checked before it becomes an integer: a volume beyond 64 bits must not wrap.
        const QuoteRecord r =
            storableVolume(n[5])
                ? QuoteRecord{day, n[1], n[2], n[3], n[4], qint64(std::llround(n[5]))}
                : QuoteRecord{};
        const bool sound = r.date.isValid() && r.open > 0 && r.high > 0 && r.low > 0 &&
                           r.close > 0 && quoteRecordProblem(r).isEmpty();
        // An unsound bar is held without a date until the end, so that a ticker twice is seen.
        out.bars.insert(symbol, sound ? r : QuoteRecord{});
    }
    // Bars left out hold no date; their securities are asked for alone.
    for (auto it = out.bars.begin(); it != out.bars.end();)
        it = it->date.isValid() ? std::next(it) : out.bars.erase(it);
    if (bars.isEmpty()) {
        out.failure.kind = FetchFailure::NoRows;
        out.failure.message = QStringLiteral("no bars for %1").arg(dayText);
        return false;
    }
    out.failure = {};
    return true;
}

} // namespace MassiveGrouped

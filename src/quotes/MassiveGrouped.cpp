// SPDX-License-Identifier: GPL-3.0-or-later
#include "MassiveGrouped.h"

#include "MassiveSource.h"

#include <QSet>

#include <simdjson.h>

#include <cmath>

namespace MassiveGrouped {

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
    const QByteArray trimmed = body.trimmed();
    if (!ChartQuotes::looksLikeJson(trimmed)) {
        out.failure = FetchFailure::blocked(out.failure.host);
        return false;
    }
    // A whole market is a megabyte and more of JSON: simdjson reads it in a few milliseconds
    // where QJsonDocument takes tens, and checks all of it before a value is taken.
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (const simdjson::error_code e =
            parser.parse(trimmed.constData(), size_t(trimmed.size())).get(doc))
        return fail(QStringLiteral("not an answer of bars (%1)")
                        .arg(QLatin1String(simdjson::error_message(e))));
    simdjson::dom::object o;
    if (doc.get_object().get(o))
        return fail(QStringLiteral("not an answer of bars"));
    auto text = [&](const char* key) {
        std::string_view v;
        return o[key].get_string().get(v) ? QString()
                                          : QString::fromUtf8(v.data(), qsizetype(v.size()));
    };
    const QString status = text("status");
    if (status != u"OK" && status != u"DELAYED") {
        QString said = text("error");
        if (said.isEmpty())
            said = text("message");
        return fail(said.isEmpty() ? QStringLiteral("the answer's status is \"%1\"").arg(status)
                                   : said);
    }
    // No results (or null) is an answer without bars.
    simdjson::dom::array bars;
    simdjson::dom::element results;
    const bool listed = !o["results"].get(results) && !results.is_null();
    if (listed && results.get_array().get(bars))
        return fail(QStringLiteral("its results are not a list of bars"));
    const QString dayText = day.toString(Qt::ISODate);
    QSet<QString> seen; // every ticker, stored or left out, so that one twice is seen
    qint64 lastStamp = -1;
    QDate lastDate;
    qsizetype index = 0;
    if (listed) {
        for (const simdjson::dom::element v : bars) {
            ++index;
            simdjson::dom::object b;
            if (v.get_object().get(b))
                return fail(QStringLiteral("bar %1 is not a bar").arg(index));
            std::string_view tickerText;
            if (b["T"].get_string().get(tickerText) || tickerText.empty())
                return fail(QStringLiteral("bar %1 has no ticker").arg(index));
            const QString ticker =
                QString::fromUtf8(tickerText.data(), qsizetype(tickerText.size()));
            double n[6];
            static const char* const names[6] = {"t", "o", "h", "l", "c", "v"};
            for (int f = 0; f < 6; ++f) {
                if (b[names[f]].get_double().get(n[f]))
                    return fail(
                        QStringLiteral("%1 has no number %2").arg(ticker, QLatin1String(names[f])));
                if (!std::isfinite(n[f]) || n[f] < 0)
                    return fail(QStringLiteral("%1: %2 is %3")
                                    .arg(ticker, QLatin1String(names[f]))
                                    .arg(n[f]));
            }
            // The bars of one day share their stamp: its day is worked out once, not per bar.
            const qint64 stamp = qint64(n[0]);
            if (stamp != lastStamp) {
                lastStamp = stamp;
                lastDate = MassiveSource::barDate(stamp);
            }
            const QDate date = lastDate;
            if (date != day)
                return fail(QStringLiteral("%1's bar is of %2, not of %3")
                                .arg(ticker, date.toString(Qt::ISODate), dayText));
            const QString symbol = MassiveSource::description().chartSymbol(ticker);
            if (seen.contains(symbol))
                return fail(QStringLiteral("%1 comes twice").arg(ticker));
            // Checked before it becomes an integer: a volume beyond 64 bits must not wrap.
            const QuoteRecord r =
                storableVolume(n[5])
                    ? QuoteRecord{day, n[1], n[2], n[3], n[4], qint64(std::llround(n[5]))}
                    : QuoteRecord{};
            const bool sound = r.date.isValid() && r.open > 0 && r.high > 0 && r.low > 0 &&
                               r.close > 0 && quoteRecordProblem(r).isEmpty();
            seen.insert(symbol);
            // One that cannot be stored is left out: that security is asked for alone.
            if (sound)
                out.bars.insert(symbol, r);
        }
    }
    double counted = 0;
    if (!o["resultsCount"].get_double().get(counted) && counted != double(index))
        return fail(QStringLiteral("it counts %1 bars and holds %2").arg(counted).arg(index));
    if (index == 0) {
        out.failure.kind = FetchFailure::NoRows;
        out.failure.message = QStringLiteral("no bars for %1").arg(dayText);
        return false;
    }
    out.failure = {};
    return true;
}

} // namespace MassiveGrouped

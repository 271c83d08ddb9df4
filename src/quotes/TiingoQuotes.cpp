// SPDX-License-Identifier: GPL-3.0-or-later
#include "TiingoQuotes.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace TiingoQuotes {

QUrl requestUrl(const QString& baseUrl, const QString& symbol, const QDate& first,
                const QDate& last)
{
    QString base = baseUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl::fromEncoded(base.toUtf8() + "/tiingo/daily/" +
                                 QUrl::toPercentEncoding(symbol.trimmed()) +
                                 "/prices?startDate=" + first.toString(Qt::ISODate).toLatin1() +
                                 "&endDate=" + last.toString(Qt::ISODate).toLatin1(),
                             QUrl::StrictMode);
}

HttpHeaders requestHeaders(const QString& token)
{
    return {{QByteArrayLiteral("Authorization"), "Token " + token.trimmed().toUtf8()}};
}

namespace {

struct Day
{
    QDate date;
    std::optional<double> open, high, low, close;
    double volume = 0;
    double splitFactor = 1;
    double divCash = 0;
};

bool sameDay(const Day& a, const Day& b)
{
    return a.date == b.date && a.open == b.open && a.high == b.high && a.low == b.low &&
           a.close == b.close && a.volume == b.volume && a.splitFactor == b.splitFactor &&
           a.divCash == b.divCash;
}

// The places a price needs, 2 to 6: how adjusted prices are rounded and compared.
int placesOf(double v)
{
    for (int places = 2; places < 6; ++places) {
        const double scale = std::pow(10.0, places);
        if (std::abs(std::round(v * scale) / scale - v) < 1e-9 * std::max(1.0, std::abs(v)))
            return places;
    }
    return 6;
}

bool readJson(const QJsonDocument& doc, QList<Day>& days, QString& why)
{
    if (!doc.isArray()) {
        const QString detail = doc.object().value(QStringLiteral("detail")).toString();
        why = detail.isEmpty() ? QStringLiteral("not a list of days") : detail;
        return false;
    }
    auto number = [](const QJsonObject& o, const char* key) -> std::optional<double> {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
    };
    int index = 0;
    for (const QJsonValue& v : doc.array()) {
        ++index;
        const QJsonObject o = v.toObject();
        Day d;
        d.date =
            QDate::fromString(o.value(QStringLiteral("date")).toString().left(10), Qt::ISODate);
        if (!d.date.isValid()) {
            why = QStringLiteral("day %1 has no date").arg(index);
            return false;
        }
        d.open = number(o, "open");
        d.high = number(o, "high");
        d.low = number(o, "low");
        d.close = number(o, "close");
        d.volume = number(o, "volume").value_or(0);
        d.splitFactor = number(o, "splitFactor").value_or(1);
        d.divCash = number(o, "divCash").value_or(0);
        days.append(d);
    }
    return true;
}

// A CSV answer starts with its column names, a date among them.
bool isCsvHeader(const QByteArray& line)
{
    QList<QByteArray> names = line.trimmed().toLower().split(',');
    for (QByteArray& n : names)
        n = n.trimmed();
    return names.contains("date");
}

bool readCsv(const QByteArray& body, QList<Day>& days, QString& why)
{
    const QList<QByteArray> lines = body.split('\n');
    QHash<QString, int> column;
    const QStringList names = QString::fromUtf8(lines.value(0)).trimmed().split(u',');
    for (int i = 0; i < names.size(); ++i)
        column.insert(names[i].trimmed().toLower(), i);
    for (const char* needed : {"date", "open", "high", "low", "close"})
        if (!column.contains(QLatin1String(needed))) {
            why = QStringLiteral("the header has no %1 column").arg(QLatin1String(needed));
            return false;
        }
    for (int n = 1; n < lines.size(); ++n) {
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(u',');
        bool ok = true;
        auto field = [&](const char* name, std::optional<double> absent) -> std::optional<double> {
            const int i = column.value(QLatin1String(name), -1);
            if (i < 0)
                return absent;
            bool read = false;
            const double v = f.value(i).trimmed().toDouble(&read);
            if (!read)
                ok = false;
            return v;
        };
        Day d;
        d.date = QDate::fromString(f.value(column.value(QStringLiteral("date"))).trimmed().left(10),
                                   Qt::ISODate);
        d.open = field("open", {});
        d.high = field("high", {});
        d.low = field("low", {});
        d.close = field("close", {});
        d.volume = field("volume", 0.0).value_or(0);
        d.splitFactor = field("splitfactor", 1.0).value_or(1);
        d.divCash = field("divcash", 0.0).value_or(0);
        if (!ok || !d.date.isValid()) {
            why = QStringLiteral("line %1 does not read").arg(n + 1);
            return false;
        }
        days.append(d);
    }
    return true;
}

} // namespace

bool parseAnswer(const QByteArray& body, const QDate& first, const QDate& last,
                 QuoteRecordList& records, ChartQuotes::Events& events, FetchFailure* failure)
{
    records.clear();
    events = {};
    auto fail = [&](FetchFailure::Kind kind, const QString& why) {
        records.clear();
        events = {};
        if (failure) {
            failure->kind = kind;
            failure->message = why;
        }
        return false;
    };
    QList<Day> days;
    QString why;
    const QByteArray trimmed = body.trimmed();
    if (ChartQuotes::looksLikeJson(trimmed)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        if (doc.isNull())
            return fail(FetchFailure::BadAnswer,
                        QStringLiteral("not a list of days (%1)").arg(error.errorString()));
        if (!readJson(doc, days, why))
            return fail(FetchFailure::BadAnswer, why);
    } else if (isCsvHeader(trimmed.left(trimmed.indexOf('\n')))) {
        if (!readCsv(trimmed, days, why))
            return fail(FetchFailure::BadAnswer, why);
    } else {
        if (failure)
            *failure = FetchFailure::blocked(failure->host);
        return false;
    }

    QMap<QDate, Day> byDay; // a day twice is kept once, when both rows agree
    int places = 2;
    for (const Day& d : days) {
        if ((first.isValid() && d.date < first) || (last.isValid() && d.date > last))
            continue;
        if (!d.open || !d.high || !d.low || !d.close)
            continue; // a day without prices has nothing to store
        // Checked before it becomes an integer: a volume beyond 64 bits must not wrap.
        if (!storableVolume(d.volume))
            return fail(FetchFailure::BadAnswer, QStringLiteral("%1: volume %2 is out of range")
                                                     .arg(d.date.toString(Qt::ISODate))
                                                     .arg(d.volume));
        const QString problem =
            quoteRecordProblem({d.date, *d.open, *d.high, *d.low, *d.close, qint64(d.volume)});
        if (!problem.isEmpty())
            return fail(FetchFailure::BadAnswer, problem);
        const auto seen = byDay.constFind(d.date);
        if (seen != byDay.cend()) {
            if (!sameDay(*seen, d))
                return fail(FetchFailure::BadAnswer,
                            QStringLiteral("%1 comes twice, with different figures")
                                .arg(d.date.toString(Qt::ISODate)));
            continue;
        }
        for (double p : {*d.open, *d.high, *d.low, *d.close})
            places = std::max(places, placesOf(p));
        byDay.insert(d.date, d);
    }
    if (byDay.isEmpty())
        return fail(FetchFailure::NoRows,
                    QStringLiteral("the answer holds no days for the days asked"));
    for (const Day& d : byDay) {
        if (std::isfinite(d.splitFactor) && d.splitFactor > 0 && d.splitFactor != 1) {
            // 4 for 4:1; a reverse split comes as 0.1, kept as 1:10.
            ChartQuotes::Split s{d.date, d.splitFactor, 1};
            if (d.splitFactor < 1)
                s = {d.date, 1, std::round(1 / d.splitFactor * 1e6) / 1e6};
            events.splits.append(s);
        }
        if (std::isfinite(d.divCash) && d.divCash > 0)
            events.dividends.append({d.date, d.divCash});
    }
    // The prices are as traded. Days before a split in the same answer are put on the scale of
    // the days after it, as the stored history is adjusted for that split: the records then join
    // whichever way they arrived.
    const double scale = std::pow(10.0, places);
    double factor = 1;
    for (auto it = byDay.cend(); it != byDay.cbegin();) {
        const Day& d = *--it;
        auto price = [&](double v) { return std::round(v / factor * scale) / scale; };
        if (!storableVolume(d.volume * factor))
            return fail(FetchFailure::BadAnswer, QStringLiteral("%1: volume %2 is out of range")
                                                     .arg(d.date.toString(Qt::ISODate))
                                                     .arg(d.volume * factor));
        const QuoteRecord r{d.date,          price(*d.open),
                            price(*d.high),  price(*d.low),
                            price(*d.close), qint64(std::llround(d.volume * factor))};
        const QString problem = quoteRecordProblem(r);
        if (!problem.isEmpty())
            return fail(FetchFailure::BadAnswer, problem);
        records.append(r); // newest first
        if (std::isfinite(d.splitFactor) && d.splitFactor > 0)
            factor *= d.splitFactor;
    }
    events.decimals = places;
    return true;
}

} // namespace TiingoQuotes

#include "ChartQuotes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace ChartQuotes {

QUrl RequestUrl(const QString& baseUrl, const QString& symbol, const QDate& first, const QDate& last)
{
    QString base = baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    const qint64 from = QDateTime(first, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 to = QDateTime(last.addDays(1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    return QUrl::fromEncoded(base.toUtf8() + "/v8/finance/chart/" + QUrl::toPercentEncoding(symbol.trimmed()) +
                                 "?period1=" + QByteArray::number(from) + "&period2=" + QByteArray::number(to) +
                                 "&interval=1d&events=div%7Csplit&includePrePost=false",
                             QUrl::StrictMode);
}

bool ParseAnswer(const QByteArray& json, const QDate& last, QuoteRecordList& records, QString* error)
{
    records.clear();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        records.clear();
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull())
        return fail(QStringLiteral("not a chart answer (%1)").arg(parseError.errorString()));
    const QJsonObject chart = doc.object().value(QStringLiteral("chart")).toObject();
    const QJsonValue err = chart.value(QStringLiteral("error"));
    if (err.isObject())
        return fail(err.toObject().value(QStringLiteral("description")).toString(
            err.toObject().value(QStringLiteral("code")).toString(QStringLiteral("error"))));
    const QJsonObject result = chart.value(QStringLiteral("result")).toArray().at(0).toObject();
    const QJsonObject meta = result.value(QStringLiteral("meta")).toObject();
    const QJsonArray timestamps = result.value(QStringLiteral("timestamp")).toArray();
    const QJsonObject quote =
        result.value(QStringLiteral("indicators")).toObject().value(QStringLiteral("quote")).toArray().at(0).toObject();
    const QJsonArray open = quote.value(QStringLiteral("open")).toArray();
    const QJsonArray high = quote.value(QStringLiteral("high")).toArray();
    const QJsonArray low = quote.value(QStringLiteral("low")).toArray();
    const QJsonArray close = quote.value(QStringLiteral("close")).toArray();
    const QJsonArray volume = quote.value(QStringLiteral("volume")).toArray();

    QTimeZone zone(meta.value(QStringLiteral("exchangeTimezoneName")).toString().toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    const int hint = meta.value(QStringLiteral("priceHint")).toInt(2);
    const double scale = std::pow(10.0, std::clamp(hint, 0, 8));
    auto price = [&](const QJsonValue& v) { return std::round(v.toDouble() * scale) / scale; };

    QMap<QDate, QuoteRecord> byDay; // the later bar of a day wins
    for (qsizetype i = 0; i < timestamps.size(); ++i) {
        if (open.at(i).isNull() || high.at(i).isNull() || low.at(i).isNull() || close.at(i).isNull() ||
            !close.at(i).isDouble())
            continue;
        const QDate day = QDateTime::fromSecsSinceEpoch(qint64(timestamps.at(i).toDouble()), zone).date();
        if (!day.isValid() || (last.isValid() && day > last))
            continue;
        byDay.insert(day, {day.toString(Qt::ISODate), price(open.at(i)), price(high.at(i)), price(low.at(i)),
                           price(close.at(i)), volume.at(i).isDouble() ? qint64(volume.at(i).toDouble()) : 0});
    }
    if (byDay.isEmpty())
        return fail(QStringLiteral("the answer holds no daily bars"));
    for (auto it = byDay.cend(); it != byDay.cbegin();)
        records.append(*--it); // newest first, as the classic service writes them
    return true;
}

} // namespace ChartQuotes

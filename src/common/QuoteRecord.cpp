// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteRecord.h"

#include <cmath>
#include <utility>

bool storablePrice(double value)
{
    return std::isfinite(value) && std::abs(value) <= 1e12;
}

bool storableVolume(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1e15;
}

namespace {

// Enough digits to show how close to a limit a price is (10.000002, not 10).
QString text(double price)
{
    return QString::number(price, 'g', 10);
}

} // namespace

QString quoteRecordProblem(const QuoteRecord& r)
{
    if (!r.date.isValid())
        return QStringLiteral("a row without a valid date");
    const QString day = r.date.toString(Qt::ISODate);
    const std::pair<const char*, double> prices[] = {
        {"open", r.open}, {"high", r.high}, {"low", r.low}, {"close", r.close}};
    for (const auto& [name, value] : prices)
        if (!storablePrice(value))
            return QStringLiteral("%1: %2 %3 is out of range")
                .arg(day, QLatin1String(name))
                .arg(value);
    if (!storableVolume(double(r.volume)))
        return QStringLiteral("%1: volume %2 is out of range").arg(day).arg(r.volume);
    // Judged as the file holds them (single precision), as the windows judge an edited record.
    // An open of 0 is a day without an open.
    const float o = float(r.open), h = float(r.high), l = float(r.low), c = float(r.close);
    if (h < l)
        return QStringLiteral("%1: high %2 is below low %3").arg(day, text(r.high), text(r.low));
    auto outside = [&](const char* name, double value) {
        return QStringLiteral("%1: %2 %3 lies outside low %4 to high %5")
            .arg(day, QLatin1String(name), text(value), text(r.low), text(r.high));
    };
    if (o != 0 && (o < l || o > h))
        return outside("open", r.open);
    if (c < l || c > h)
        return outside("close", r.close);
    return {};
}

bool sameRecord(const QuoteRecord& a, const QuoteRecord& b)
{
    return a.date == b.date && a.open == b.open && a.high == b.high && a.low == b.low &&
           a.close == b.close && a.volume == b.volume;
}

#include "SharedValues.h"

#include <cmath>
#include <utility>

SharedValues& Shared()
{
    static SharedValues values;
    return values;
}

void ResetShared()
{
    Shared() = SharedValues{};
}

bool StorablePrice(double value)
{
    return std::isfinite(value) && std::abs(value) <= 1e12;
}

bool StorableVolume(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1e15;
}

QString QuoteRecordProblem(const QuoteRecord& r)
{
    if (!r.Date.isValid())
        return QStringLiteral("a row without a valid date");
    const QString day = r.Date.toString(Qt::ISODate);
    const std::pair<const char*, double> prices[] = {
        {"open", r.Open}, {"high", r.High}, {"low", r.Low}, {"close", r.Close}};
    for (const auto& [name, value] : prices)
        if (!StorablePrice(value))
            return QStringLiteral("%1: %2 %3 is out of range")
                .arg(day, QLatin1String(name))
                .arg(value);
    if (!StorableVolume(double(r.Volume)))
        return QStringLiteral("%1: volume %2 is out of range").arg(day).arg(r.Volume);
    return {};
}

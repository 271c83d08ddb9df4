// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitAdjust.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace SplitAdjust {

namespace {

std::int32_t dateNumber(const QDate& d)
{
    return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0;
}

QString count(int n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// "4:1 on 2024-06-10", "2:1 on 2024-03-01 and 3:1 on 2024-06-10".
QString describe(const QList<ChartQuotes::Split>& splits)
{
    QStringList parts;
    for (const ChartQuotes::Split& s : splits)
        parts << s.ratio() + QStringLiteral(" on ") + s.date.toString(Qt::ISODate);
    const QString last = parts.isEmpty() ? QString() : parts.takeLast();
    return parts.isEmpty() ? last
                           : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString records(int n)
{
    return count(n) +
           (n == 1 ? QStringLiteral(" earlier record") : QStringLiteral(" earlier records"));
}

} // namespace

ms::Record adjusted(const ms::Record& record, double factor, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    auto price = [&](float v) { return float(std::round(double(v) / factor * scale) / scale); };
    auto amount = [&](float v) { return float(std::round(double(v) * factor)); };
    ms::Record r = record;
    r.open = price(r.open);
    r.high = price(r.high);
    r.low = price(r.low);
    r.close = price(r.close);
    r.volume = amount(r.volume);
    r.openInterest = amount(r.openInterest);
    return r;
}

Result check(const Input& in)
{
    Result result;
    result.records = in.stored;

    QList<ChartQuotes::Split> after;
    for (const ChartQuotes::Split& s : in.splits)
        if (s.date > in.overlapDay) {
            after.append(s);
            result.factor *= s.factor();
        }
    result.splits = describe(after);
    const QString splitText =
        (after.size() == 1 ? QStringLiteral("split ") : QStringLiteral("splits ")) + result.splits;

    const std::int32_t day = dateNumber(in.overlapDay);
    const ms::Record* stored = nullptr;
    for (const ms::Record& r : in.stored) {
        if (r.date > day)
            break;
        ++result.adjustedCount;
        if (r.date == day)
            stored = &r; // the day's last record, for an intraday security
    }
    const QString dayText = in.overlapDay.toString(Qt::ISODate);

    if (!stored || !in.servedClose) {
        result.outcome = Outcome::Unchecked;
        result.adjustedCount = 0;
        if (!after.isEmpty())
            result.reason =
                splitText +
                QStringLiteral(": no price on %1 to compare; not adjusted").arg(dayText);
        return result;
    }

    const double was = stored->close;
    const double served = *in.servedClose;
    // Equal as far as both are kept: the served rounding, and what a single-precision float holds.
    const double precision = 0.5 * std::pow(10.0, -in.decimals) + 1e-6 * std::abs(served);
    if (std::abs(was - served) <= precision) {
        result.outcome = Outcome::Equal;
        result.adjustedCount = 0;
        // Prices as traded agree across a split too: without the splits nothing is known.
        if (!in.splitsNotListed.isEmpty())
            result.reason = QStringLiteral("the splits could not be read (%1); not checked "
                                           "for splits")
                                .arg(in.splitsNotListed);
        return result;
    }

    const bool split = !after.isEmpty() && served != 0 && was != 0 &&
                       std::abs(was / served / result.factor - 1) <= Tolerance;
    if (!split) {
        result.outcome = Outcome::Mismatch;
        result.adjustedCount = 0;
        result.reason =
            QStringLiteral("served prices differ from stored by %1 on %2; not adjusted")
                .arg(QString::number(std::abs(served - was), 'f', std::max(2, in.decimals)),
                     dayText);
        // A split may well explain it: the user is told why none could be looked for.
        if (!in.splitsNotListed.isEmpty())
            result.reason +=
                QStringLiteral("; the splits could not be read (%1)").arg(in.splitsNotListed);
        return result;
    }

    if (!in.adjust) {
        result.outcome = Outcome::NotApplied;
        result.reason =
            splitText + QStringLiteral(": %1 not adjusted (adjusting for splits is off)")
                            .arg(records(result.adjustedCount));
        return result;
    }

    result.outcome = Outcome::Adjust;
    for (ms::Record& r : result.records) {
        if (r.date > day)
            break;
        r = adjusted(r, result.factor, in.decimals);
    }
    result.reason = splitText + QStringLiteral(": %1 adjusted").arg(records(result.adjustedCount));
    return result;
}

QDate overlapDay(const std::vector<ms::Record>& stored, const QDate& from)
{
    const std::int32_t first = dateNumber(from);
    const auto after =
        std::lower_bound(stored.begin(), stored.end(), first,
                         [](const ms::Record& r, std::int32_t d) { return r.date < d; });
    if (after == stored.begin())
        return {};
    const std::int32_t d = std::prev(after)->date;
    return QDate(d / 10000, d / 100 % 100, d % 100);
}

void apply(ms::MetaStockWriter& writer, const QDate& overlapDay, const Result& result)
{
    if (result.outcome != Outcome::Adjust)
        return;
    const std::int32_t day = dateNumber(overlapDay);
    for (const ms::Record& r : result.records) {
        if (r.date > day)
            break;
        writer.AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
    }
}

} // namespace SplitAdjust

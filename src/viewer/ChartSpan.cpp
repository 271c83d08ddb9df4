// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartSpan.h"

#include <algorithm>
#include <cmath>

namespace {
ChartSpan clamped(qsizetype first, qsizetype count, qsizetype total)
{
    count = std::clamp<qsizetype>(count, std::min(total, MinChartSpan), total);
    return {std::clamp<qsizetype>(first, 0, total - count), count};
}
} // namespace

ChartSpan fullSpan(qsizetype total)
{
    return {0, std::max<qsizetype>(0, total)};
}

ChartSpan zoomSpan(ChartSpan span, qsizetype total, double factor, qsizetype anchor)
{
    if (total <= 0 || !(factor > 0))
        return fullSpan(total);
    span = clamped(span.first, span.count, total);
    anchor = std::clamp<qsizetype>(anchor, span.first, span.first + span.count - 1);
    qsizetype count = qsizetype(std::llround(double(span.count) * factor));
    if (count == span.count) // a small span still moves by at least a record
        count += factor < 1 ? -1 : 1;
    count = std::clamp<qsizetype>(count, std::min(total, MinChartSpan), total);
    const double share = span.count > 1 ? double(anchor - span.first) / double(span.count) : 0.5;
    return clamped(anchor - qsizetype(std::llround(share * double(count))), count, total);
}

ChartSpan panSpan(ChartSpan span, qsizetype total, qsizetype delta)
{
    if (total <= 0)
        return fullSpan(total);
    return clamped(span.first + delta, span.count, total);
}

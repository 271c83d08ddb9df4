// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The records a zoomed chart shows: `count` of them from `first`.
struct ChartSpan
{
    qsizetype first = 0;
    qsizetype count = 0;
    bool operator==(const ChartSpan&) const = default;
};

// Fewer records than this are not worth zooming to.
inline constexpr qsizetype MinChartSpan = 10;

ChartSpan fullSpan(qsizetype total);
// Zooms by `factor` (below 1 shows fewer records) keeping record `anchor` where it stands.
ChartSpan zoomSpan(ChartSpan span, qsizetype total, double factor, qsizetype anchor);
// Moves the span by `delta` records (negative: towards older records), staying within them.
ChartSpan panSpan(ChartSpan span, qsizetype total, qsizetype delta);

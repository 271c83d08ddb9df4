// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartPriceAxis.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

double powerOfTen(double v)
{
    return std::pow(10.0, std::floor(std::log10(v)));
}

// The smallest of 1, 2, 2.5, 5 x 10^k that is at least x.
double niceAtLeast(double x)
{
    const double base = powerOfTen(x);
    for (const double m : {1.0, 2.0, 2.5, 5.0})
        if (m * base >= x * (1 - 1e-12))
            return m * base;
    return 10 * base;
}

bool isNice(double v)
{
    const double m = v / powerOfTen(v);
    for (const double nice : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::abs(m - nice) < 1e-9)
            return true;
    return false;
}

// The finest nice step that divides labelStep into lines at least MinGridSpacing apart; the
// label step itself when none does.
double gridStepFor(double labelStep, double scale)
{
    for (const int parts : {10, 5, 4, 2}) {
        const double step = labelStep / parts;
        if (step >= FinestPriceStep * (1 - 1e-9) && isNice(step) && step * scale >= MinGridSpacing)
            return step;
    }
    return labelStep;
}

} // namespace

int decimalsOf(double step)
{
    int d = 0;
    for (double scaled = step; d < 12 && std::abs(scaled - std::round(scaled)) > 1e-9 * scaled; ++d)
        scaled *= 10;
    return d;
}

QString priceText(double p, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString digits = locale.toString(p, 'f', decimals);
    return p < 0 ? digits : QStringLiteral(" ") + digits;
}

PriceAxis computePriceAxis(double minLow, double maxHigh, double plotH, double labelHeight)
{
    PriceAxis a;
    if (!(plotH > 0) || !std::isfinite(minLow) || !std::isfinite(maxHigh) || minLow > maxHigh)
        return a;
    const double spare = std::max((maxHigh - minLow) / 20, std::abs(maxHigh) * 1e-6);
    a.bottom = minLow - spare;
    a.top = maxHigh + spare;
    if (minLow >= 0)
        a.bottom = std::max(0.0, a.bottom);
    // At least eight of the finest steps, so that a flat penny stock still has its labels.
    const double widen = 8 * FinestPriceStep - (a.top - a.bottom);
    if (widen > 0) {
        a.bottom -= widen / 2;
        if (minLow >= 0 && a.bottom < 0)
            a.bottom = 0;
        a.top = a.bottom + 8 * FinestPriceStep;
    }
    const double scale = plotH / (a.top - a.bottom);
    const double spacing = std::max(1.5 * labelHeight, plotH / 12);
    a.labelStep = std::max(FinestPriceStep, niceAtLeast(spacing / scale));
    a.gridStep = gridStepFor(a.labelStep, scale);
    const double perLabel = std::round(a.labelStep / a.gridStep);
    const int decimals = decimalsOf(a.labelStep);
    const double half = labelHeight / 2;
    // Bounded by the plot's height whatever the prices: lines are MinGridSpacing or a twelfth of
    // the plot apart.
    const int most = int(std::max(plotH / MinGridSpacing, 12.0)) + 2;
    const double firstIndex = std::ceil(a.bottom / a.gridStep - 1e-9);
    for (int k = 0; k < most; ++k) {
        const double index = firstIndex + k, p = index * a.gridStep;
        if (p > a.top * (1 + 1e-12) + 1e-12)
            break;
        const double y = (a.top - p) * scale; // from the top of the plot
        PriceLevel level{p, y > 0.5 && y < plotH - 0.5, {}};
        if (std::fmod(index, perLabel) == 0 && y - half >= 0 && y + half <= plotH)
            level.label = priceText(p, decimals);
        if (level.grid || !level.label.isEmpty())
            a.levels.append(level);
    }
    return a;
}

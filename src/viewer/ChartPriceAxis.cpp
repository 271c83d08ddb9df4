// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartPriceAxis.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Labels at least two label heights apart: one label's height of space between them.
double minLabelSpacing(double labelHeight)
{
    return 2 * labelHeight;
}

double powerOfTen(double v)
{
    return std::pow(10.0, std::floor(std::log10(v)));
}

bool isNice(double v)
{
    const double m = v / powerOfTen(v);
    for (const double nice : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::abs(m - nice) < 1e-9)
            return true;
    return false;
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

// The finest nice step that divides labelStep into a whole number of lines at least
// MinGridSpacing apart.
double gridStepFor(double labelStep, double scale)
{
    for (const int parts : {10, 5, 4, 2}) {
        const double step = labelStep / parts;
        if (isNice(step) && step * scale >= MinGridSpacing)
            return step;
    }
    return labelStep;
}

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

// The decimals a bottom or top label needs: those of the labels, more when it lies between two.
int decimalsFor(double p, int labelDecimals, int gridDecimals)
{
    int d = labelDecimals;
    while (d < gridDecimals) {
        const double scaled = p * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, std::abs(scaled)))
            break;
        ++d;
    }
    return d;
}

PriceAxis wholeUnitAxis(double bottom, double top)
{
    PriceAxis a;
    a.bottom = bottom;
    a.top = top;
    int c = 0;
    for (double p = bottom; p <= top; p += 1) {
        ++c;
        PriceLevel level{p, p != bottom, {}};
        if (p == bottom || p == top || c == 10) {
            level.label = wholePriceLabel(p);
            c = 0;
        }
        a.levels.append(level);
    }
    return a;
}

// Whether the classic scale's lines or labels would overprint.
bool wholeUnitsCollide(double bottom, double top, double plotH, double labelHeight)
{
    const double levels = top - bottom, scale = plotH / levels;
    if (scale < MinGridSpacing)
        return true;
    // Labels every tenth level, and the top one after the last tenth.
    const double closest = std::min(10.0, levels - 10 * std::floor((levels - 1) / 10));
    return closest * scale < labelHeight;
}

PriceAxis niceAxis(double lo, double hi, double plotH, double labelHeight)
{
    PriceAxis a;
    a.wholeUnits = false;
    double bottom = std::nearbyint(lo) - 1, top = std::nearbyint(hi) + 1;
    if (!(top - bottom >= 2)) { // prices too large for whole units to tell apart
        const double pad = std::max(1.0, std::abs(hi) * 1e-6);
        bottom = lo - pad;
        top = hi + pad;
    }
    // Snapping the range to the grid changes the scale, which may change the steps: a few
    // rounds settle it.
    for (int round = 0; round < 8; ++round) {
        const double scale = plotH / (top - bottom);
        a.labelStep = niceAtLeast(minLabelSpacing(labelHeight) / scale);
        a.gridStep = gridStepFor(a.labelStep, scale);
        double b = std::floor(lo / a.gridStep) * a.gridStep;
        double t = std::ceil(hi / a.gridStep) * a.gridStep;
        if (b >= lo)
            b -= a.gridStep;
        if (t <= hi)
            t += a.gridStep;
        if (b == bottom && t == top)
            break;
        bottom = b;
        top = t;
    }
    a.bottom = bottom;
    a.top = top;
    const double scale = plotH / (top - bottom);
    const int labelDecimals = decimalsOf(a.labelStep),
              gridDecimals = std::max(labelDecimals, decimalsOf(a.gridStep));
    const double spacing = minLabelSpacing(labelHeight);

    a.levels.append(
        {bottom, false, priceText(bottom, decimalsFor(bottom, labelDecimals, gridDecimals))});
    const double perLabel = std::round(a.labelStep / a.gridStep);
    const double firstIndex = std::floor(bottom / a.gridStep) + 1;
    // Bounded by the plot's height whatever the prices: at most one line per MinGridSpacing.
    const int most = int(std::max(0.0, plotH / MinGridSpacing)) + 2;
    for (int k = 0; k < most; ++k) {
        const double index = firstIndex + k, p = index * a.gridStep;
        const double fromBottom = (p - bottom) * scale, fromTop = (top - p) * scale;
        if (fromTop < MinGridSpacing * 0.5)
            break; // the top line, added below
        PriceLevel level{p, fromBottom >= MinGridSpacing && fromTop >= MinGridSpacing, {}};
        if (std::fmod(index, perLabel) == 0 && fromBottom >= spacing && fromTop >= spacing)
            level.label = priceText(p, labelDecimals);
        if (level.grid || !level.label.isEmpty())
            a.levels.append(level);
    }
    a.levels.append({top, true, priceText(top, decimalsFor(top, labelDecimals, gridDecimals))});
    return a;
}

} // namespace

QString wholePriceLabel(double p)
{
    const QString digits = QString::number(p, 'g', 15);
    return p < 0 ? digits : QStringLiteral(" ") + digits;
}

PriceAxis computePriceAxis(double minLow, double maxHigh, double plotH, double labelHeight)
{
    if (!(plotH > 0) || !std::isfinite(minLow) || !std::isfinite(maxHigh))
        return {};
    const double bottom = std::nearbyint(minLow) - 1, top = std::nearbyint(maxHigh) + 1;
    if (top - bottom >= 2 && !wholeUnitsCollide(bottom, top, plotH, labelHeight))
        return wholeUnitAxis(bottom, top);
    return niceAxis(minLow, maxHigh, plotH, labelHeight);
}

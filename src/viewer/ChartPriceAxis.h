// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// One level of the price scale, lowest first: a grid line, a label, or both.
struct PriceLevel
{
    double price = 0;
    bool grid = false;
    QString label; // empty: no label at this level
};

struct PriceAxis
{
    double bottom = 0, top = 0;
    double gridStep = 1, labelStep = 10; // price units between grid lines and between labels
    bool wholeUnits = true;              // the classic scale: a level per whole price
    QList<PriceLevel> levels;
};

// Grid lines closer than this (4 pixels) grey the plot out.
inline constexpr double MinGridSpacing = 60.0;

// The scale of a plot `plotH` twips high for prices from minLow to maxHigh, with labels
// `labelHeight` twips high hanging below their level. The classic scale (whole prices from the
// rounded low - 1 to the rounded high + 1, a line at every level but the bottom, labels at the
// bottom, every tenth level and the top) is kept unless its lines or labels would collide; then
// the steps become the smallest of 1, 2, 2.5 or 5 times a power of ten that keep them apart.
PriceAxis computePriceAxis(double minLow, double maxHigh, double plotH, double labelHeight);

// The classic label text: the number as printed, a blank where a plus sign would stand.
QString wholePriceLabel(double p);

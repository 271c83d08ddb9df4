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
    QList<PriceLevel> levels;
};

// Minor grid lines closer than this (20 pixels) stripe the plot: then only labelled ones are drawn.
inline constexpr double MinGridSpacing = 300.0;
// The finest price step the scale uses.
inline constexpr double FinestPriceStep = 0.0001;

// The scale of a plot `plotH` twips high for prices from minLow to maxHigh, with labels
// `labelHeight` twips high centred on their level. The range is the prices' with a twentieth
// of it to spare either side, not below zero when no price is. Labels stand at every multiple of
// the label step (1, 2, 2.5 or 5 times a power of ten, at least 0.0001) that lies in the plot,
// at most a twelfth of the plot apart and at least one and a half label heights; each has a grid
// line, and minor lines divide the step where they are at least MinGridSpacing apart.
PriceAxis computePriceAxis(double minLow, double maxHigh, double plotH, double labelHeight);

// A price as the scale writes it with `decimals` places: a blank where a plus sign would stand.
QString priceText(double p, int decimals);
// The places a step needs to tell its multiples apart.
int decimalsOf(double step);

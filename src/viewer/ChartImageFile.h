// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFont;
class QImage;
struct ChartColours;

// Writes the chart as a PNG file, whole or not at all. Returns "" on success, otherwise what
// went wrong, naming the file and the reason.
QString writeChartPng(const QImage& image, const QString& path);

// A file name for the chart of `symbol`: the characters a file name cannot safely hold replaced.
QString chartFileName(const QString& symbol);

// The chart with a title line above it, in the chart's colours.
QImage titledChartImage(const QImage& chart, const QString& title, const QFont& font,
                        const ChartColours& colours);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

struct ChartRecord;
class ChartTextMetrics;

// A label below the plot. `after` says where it goes among the series' primitives: after those
// of the visible record with that index, -1 before the series.
struct DateLabel
{
    double x = 0;
    QString text;
    qsizetype after = -1;
    bool last = false;
};

struct DateAxisLayout
{
    double xStep = 0; // record i (0-based) stands at x = 10 + (i + 1) * xStep
    double plotW = 0;
    double labelY = 0; // top of the date labels
    bool intraday = false;
    QRectF bottomPriceLabel; // no date label may cover it
};

// Date labels for the visible records `records[0..n)`. The classic labels (the first date, a
// date every 25 records under the record before, the last date 700 twips left of the last
// record) are kept while none of them overprints another or the bottom price label. Otherwise,
// and always for intraday files, labels stand at calendar boundaries (minutes, hours, days,
// weeks, months, quarters or years) as dense as the width allows; intraday files show times
// within a day and the date at each day's first bar.
QList<DateLabel> computeDateLabels(const ChartRecord* records, qsizetype n,
                                   const DateAxisLayout& layout, const ChartTextMetrics& text);

// "d/m/yy" with the user's date separator.
QString chartShortDatePattern();

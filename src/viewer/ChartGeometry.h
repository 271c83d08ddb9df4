// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class ChartTextMetrics;
class QPalette;

// What a chart draws, worked out without painting: every coordinate is in twips (1/1440 inch,
// 15 to a pixel at 96 dpi) on a surface W x H, y growing downwards, in drawing order.
struct ChartRecord
{
    qint32 date = 0; // yyyymmdd
    double open = 0, high = 0, low = 0, close = 0;
    double volume = 0;
    qint32 time = 0; // hhmmss, intraday files only
};

enum class ChartType
{
    None,
    Line,
    Bar,
    Candle
};

struct ChartPrimitive
{
    enum Kind
    {
        Line,
        Rect,
        FilledRect,
        Text
    };
    Kind kind = Line;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // Text: (x1, y1) is the text's top-left corner
    quint32 rgb = 0x000000;
    QString text;
};

// Where a label's text lies, so that overprinting can be checked without painting.
struct ChartLabel
{
    enum Role
    {
        Price,
        Date,
        LastDate,
        Volume,   // the volume strip's scale
        LastClose // the last shown close, on the price scale over a box of its colour
    };
    Role role = Price;
    QRectF rect;
    QString text;
};

inline constexpr quint32 ChartGridColour = 0xE6E6E6;
inline constexpr quint32 ChartEraserColour = 0xFFFFFF;

// Colours of a chart as RGB; the defaults are those of a light desktop.
struct ChartColours
{
    quint32 background = 0xFFFFFF;
    quint32 foreground = 0x000000;
    quint32 grid = ChartGridColour;
    quint32 volume = 0x8C8C8C;
    quint32 cross = 0x808080; // the pointer's cross
    quint32 up = 0x1A7F37;    // a record that closed at or above its open
    quint32 down = 0xCF222E;  // one that closed below
};

// The colours that go with a palette: its base and text colours, the grid and the volume bars
// mixed from them (a white base and black text give the defaults); up and down a green and a
// red dark enough to read on a light base, light enough on a dark one.
ChartColours chartColoursFrom(const QPalette& palette);

struct ChartOptions
{
    qsizetype first = 0;  // the first record shown
    qsizetype count = -1; // records shown; -1: all from `first`
    bool volumePane = false;
    bool intraday = false; // records carry times: the date axis labels them
    ChartColours colours;
    const ChartTextMetrics* text = nullptr; // null: the application font
};

struct ChartDrawing
{
    double top = 0, bottom = 0; // prices spanned
    double plotW = 0, plotH = 0;
    double priceH = 0; // bottom of the price plot: plotH, or the top of the volume pane
    double xStep = 0, yScale = 0;
    double gridStep = 1, labelStep = 10; // price units between grid lines and between labels
    double volumeScale = 0;              // twips per unit of volume in the volume strip
    qsizetype first = 0, count = 0;      // the records shown
    quint32 background = 0xFFFFFF;
    quint32 cross = 0x808080;
    QList<ChartPrimitive> primitives;
    QList<ChartLabel> labels; // one for each Text primitive, in the same order
};

// Prices rounded to four decimals as the chart holds them: the scale's finest step, and clear of
// the noise of the files' single-precision numbers.
double chartPrice(double v);

// The chart for `records` (oldest first) on a W x H surface; empty without records. Without
// options it is the whole series, no volume pane, in the default colours.
ChartDrawing computeChart(const QList<ChartRecord>& records, ChartType type, double W, double H,
                          const ChartOptions& options = {});

// Where record `index` (of all records) stands.
double chartRecordX(const ChartDrawing& drawing, qsizetype index);
// The shown record nearest to x, or -1 when (x, y) lies outside the plot.
qsizetype chartRecordAt(const ChartDrawing& drawing, double x, double y);
// The price at height y of the price plot, or NaN outside it.
double chartPriceAt(const ChartDrawing& drawing, double y);
// A price written with the scale's decimals, and with as many more as it needs up to four.
QString chartPriceText(const ChartDrawing& drawing, double price);
// A volume in thousands ("250K") or millions ("1.5M") from 10,000 up.
QString chartVolumeText(double volume);

#pragma once

#include <QList>
#include <QString>

// What a chart draws, worked out without painting: every coordinate is in twips (1/1440 inch,
// 15 to a pixel at 96 dpi) on a surface W x H, y growing downwards, in drawing order.
struct ChartRecord
{
    qint32 date = 0; // yyyymmdd
    double open = 0, high = 0, low = 0, close = 0;
    double volume = 0;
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

struct ChartDrawing
{
    double top = 0, bottom = 0; // whole prices spanned
    double plotW = 0, plotH = 0;
    double xStep = 0, yScale = 0;
    QList<ChartPrimitive> primitives;
};

inline constexpr quint32 ChartGridColour = 0xE6E6E6;
inline constexpr quint32 ChartEraserColour = 0xFFFFFF;

// Prices rounded to two decimals as the chart holds them.
double ChartPrice(double v);

// The whole chart for `records` (oldest first) on a W x H surface; empty without records.
ChartDrawing ComputeChart(const QList<ChartRecord>& records, ChartType type, double W, double H);

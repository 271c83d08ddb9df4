// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartGeometry.h"

#include "ChartDateAxis.h"
#include "ChartPriceAxis.h"
#include "ChartText.h"

#include <QPalette>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

quint32 mix(quint32 from, quint32 to, int part) // part/255 of the way from `from` to `to`
{
    quint32 out = 0;
    for (int shift : {16, 8, 0}) {
        const int a = int(from >> shift & 0xFF), b = int(to >> shift & 0xFF);
        out |= quint32(a + (b - a) * part / 255) << shift;
    }
    return out;
}

// The right margin holds the price labels: the classic 650 twips unless a label is wider.
double priceMargin(const PriceAxis& axis, const ChartTextMetrics& text)
{
    double widest = 0;
    for (const PriceLevel& level : axis.levels)
        if (!level.label.isEmpty())
            widest = std::max(widest, text.width(level.label));
    return std::max(650.0, widest + 30);
}

} // namespace

ChartColours chartColoursFrom(const QPalette& palette)
{
    ChartColours c;
    c.background = palette.color(QPalette::Base).rgb() & 0xFFFFFF;
    c.foreground = palette.color(QPalette::Text).rgb() & 0xFFFFFF;
    c.grid = mix(c.background, c.foreground, 25);
    c.volume = mix(c.background, c.foreground, 115);
    c.cross = mix(c.background, c.foreground, 127);
    return c;
}

double chartPrice(double v)
{
    return std::round(v * 100.0) / 100.0;
}

ChartDrawing computeChart(const QList<ChartRecord>& all, ChartType type, double W, double H,
                          const ChartOptions& options)
{
    ChartDrawing d;
    const qsizetype first = std::clamp<qsizetype>(options.first, 0, all.size());
    const qsizetype n =
        options.count < 0 ? all.size() - first : std::min(options.count, all.size() - first);
    d.background = options.colours.background;
    d.cross = options.colours.cross;
    if (n <= 0)
        return d;
    d.first = first;
    d.count = n;
    const ChartRecord* records = all.constData() + first;
    std::optional<ChartTextMetrics> ownText;
    const ChartTextMetrics& text = options.text ? *options.text : ownText.emplace();
    const quint32 black = options.colours.foreground;

    auto line = [&](double x1, double y1, double x2, double y2, quint32 rgb) {
        d.primitives.append({ChartPrimitive::Line, x1, y1, x2, y2, rgb, {}});
    };
    auto print = [&](double x, double y, const QString& t, ChartLabel::Role role) {
        d.primitives.append({ChartPrimitive::Text, x, y, 0, 0, black, t});
        d.labels.append({role, QRectF(x, y, text.width(t), text.height()), t});
    };
    d.primitives.reserve(n * (options.volumePane ? 4 : 3) + 512);

    float maxHigh = float(records[0].high), minLow = float(records[0].low);
    for (qsizetype i = 0; i < n; ++i) {
        maxHigh = std::max(maxHigh, float(records[i].high));
        minLow = std::min(minLow, float(records[i].low));
    }

    d.plotH = H - 500;
    const double volumeH =
        options.volumePane ? std::round(d.plotH / 5 / 15) * 15 : 0; // whole pixels
    d.priceH = d.plotH - volumeH;
    const PriceAxis axis = computePriceAxis(minLow, maxHigh, d.priceH, text.height());
    d.top = axis.top;
    d.bottom = axis.bottom;
    d.gridStep = axis.gridStep;
    d.labelStep = axis.labelStep;

    d.plotW = W - priceMargin(axis, text);
    line(0, d.plotH, W, d.plotH, black);
    line(d.plotW, 0, d.plotW, H, black);
    if (volumeH > 0)
        line(0, d.priceH, W, d.priceH, black);

    d.xStep = d.plotW / (double(n) + 2);
    d.yScale = d.top > d.bottom ? d.priceH / (d.top - d.bottom) : 0;
    auto y = [&](double v) { return d.priceH - (v - d.bottom) * d.yScale; };

    QRectF bottomLabel;
    double wholeLevel = d.priceH; // the classic scale steps down level by level
    for (const PriceLevel& level : axis.levels) {
        const double at = axis.wholeUnits ? wholeLevel : std::clamp(y(level.price), 0.0, d.priceH);
        wholeLevel -= d.yScale;
        if (!level.label.isEmpty()) {
            print(d.plotW, at, level.label, ChartLabel::Price);
            if (level.price == axis.bottom)
                bottomLabel = d.labels.last().rect;
        }
        if (level.grid) // a dense grid stops a pixel short of the scale's line, or dashes it
            line(0, at, axis.wholeUnits ? d.plotW : d.plotW - 15, at, options.colours.grid);
    }

    DateAxisLayout layout;
    layout.xStep = d.xStep;
    layout.plotW = d.plotW;
    layout.labelY = d.plotH;
    layout.intraday = options.intraday;
    layout.bottomPriceLabel = bottomLabel;
    const QList<DateLabel> dates = computeDateLabels(records, n, layout, text);
    qsizetype nextDate = 0;
    auto printDatesAfter = [&](qsizetype i) {
        for (; nextDate < dates.size() && dates[nextDate].after == i; ++nextDate)
            print(dates[nextDate].x, d.plotH, dates[nextDate].text,
                  dates[nextDate].last ? ChartLabel::LastDate : ChartLabel::Date);
    };
    printDatesAfter(-1);

    double x = 10, lastX = 10, prevY = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const ChartRecord& r = records[i];
        x += d.xStep;
        switch (type) {
        case ChartType::Candle:
            line(x, y(r.high), x, y(r.low), black);
            line(x, y(r.open), x, y(r.close), options.colours.background);
            d.primitives.append(
                {r.open <= r.close ? ChartPrimitive::Rect : ChartPrimitive::FilledRect,
                 x - 15,
                 y(r.open),
                 x + 15,
                 y(r.close),
                 black,
                 {}});
            break;
        case ChartType::Bar:
            line(x, y(r.high), x, y(r.low), black);
            line(x, y(r.open), x - 50, y(r.open), black);
            line(x, y(r.close), x + 50, y(r.close), black);
            break;
        case ChartType::Line:
            if (prevY == 0)
                prevY = y(r.close);
            line(lastX, prevY, x, y(r.close), black);
            prevY = y(r.close);
            break;
        case ChartType::None:
            break;
        }
        printDatesAfter(i);
        lastX = x;
    }

    if (volumeH > 0) {
        double most = 0;
        for (qsizetype i = 0; i < n; ++i)
            most = std::max(most, records[i].volume);
        // The tallest bar stops two pixels below the price plot; wide bars once there is room.
        const double scale = most > 0 ? (volumeH - 30) / most : 0;
        const double halfWidth = std::floor(d.xStep * 0.3 / 15) * 15;
        const double base = d.plotH - 15;
        // Thin bars that fall on one pixel column make one line, the tallest: the same picture
        // from a fraction of the lines when thousands of records share the width.
        qint64 column = std::numeric_limits<qint64>::min();
        double columnX = 0, columnHeight = 0;
        auto flush = [&] {
            if (columnHeight > 0)
                line(columnX, base, columnX, base - columnHeight, options.colours.volume);
            columnHeight = 0;
        };
        for (qsizetype i = 0; i < n; ++i) {
            const double height = records[i].volume * scale;
            const double at = 10 + double(i + 1) * d.xStep;
            if (halfWidth >= 15) {
                if (height > 0)
                    d.primitives.append({ChartPrimitive::FilledRect,
                                         at - halfWidth,
                                         base - height,
                                         at + halfWidth,
                                         base,
                                         options.colours.volume,
                                         {}});
                continue;
            }
            const qint64 c = qint64(std::floor(at / 15 + 0.5));
            if (c != column) {
                flush();
                column = c;
                columnX = at;
            }
            if (height > columnHeight)
                columnHeight = height;
        }
        flush();
    }
    return d;
}

double chartRecordX(const ChartDrawing& drawing, qsizetype index)
{
    return 10 + double(index - drawing.first + 1) * drawing.xStep;
}

qsizetype chartRecordAt(const ChartDrawing& drawing, double x, double y)
{
    if (drawing.count <= 0 || x < 0 || y < 0 || x >= drawing.plotW || y >= drawing.plotH)
        return -1;
    const double i = std::round((x - 10) / drawing.xStep) - 1;
    return drawing.first + std::clamp<qsizetype>(qsizetype(i), 0, drawing.count - 1);
}

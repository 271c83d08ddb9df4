// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartGeometry.h"

#include "ChartDateAxis.h"
#include "ChartPriceAxis.h"
#include "ChartText.h"

#include <QLocale>
#include <QPalette>
#include <QStringList>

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

// The right margin holds the scale's labels: the classic 650 twips unless a label is wider.
double labelMargin(const QStringList& labels, const ChartTextMetrics& text)
{
    double widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, text.width(label));
    return std::max(650.0, widest + 30);
}

// The largest of 1, 2, 2.5, 5 x 10^k that is at most x (x > 0).
double niceAtMost(double x)
{
    const double base = std::pow(10.0, std::floor(std::log10(x)));
    for (const double m : {5.0, 2.5, 2.0})
        if (m * base <= x * (1 + 1e-12))
            return m * base;
    return base;
}

// The places needed to write v exactly, at least two and at most four.
int closeDecimals(double v)
{
    int d = 2;
    while (d < 4) {
        const double scaled = v * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, std::abs(scaled)))
            break;
        ++d;
    }
    return d;
}

// The pixel column a position falls on.
qint64 pixelColumn(double x)
{
    return qint64(std::floor(x / 15 + 0.5));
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
    if (palette.color(QPalette::Base).lightness() < 128) {
        c.up = 0x3FB950;
        c.down = 0xF85149;
    }
    return c;
}

double chartPrice(double v)
{
    return std::round(v * 10000.0) / 10000.0;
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
    d.yScale = d.top > d.bottom ? d.priceH / (d.top - d.bottom) : 0;
    auto y = [&](double v) { return d.priceH - (v - d.bottom) * d.yScale; };

    // The volume scale: two or three round volumes up to the largest.
    double most = 0;
    for (qsizetype i = 0; i < n; ++i)
        most = std::max(most, records[i].volume);
    QList<double> volumeLevels;
    if (volumeH > 0 && most > 0 && std::isfinite(most)) {
        const double step = niceAtMost(most / 2);
        for (double v = step; v <= most * (1 + 1e-12) && volumeLevels.size() < 3; v += step)
            volumeLevels.append(v);
    }

    const ChartRecord& last = records[n - 1];
    const bool lastUp = n < 2 || last.close >= records[n - 2].close;
    const QString lastClose = priceText(last.close, closeDecimals(last.close));
    QStringList marginLabels{lastClose};
    for (const PriceLevel& level : axis.levels)
        marginLabels.append(level.label);
    for (const double v : volumeLevels)
        marginLabels.append(u' ' + chartVolumeText(v));
    d.plotW = W - labelMargin(marginLabels, text);
    line(0, d.plotH, W, d.plotH, black);
    line(d.plotW, 0, d.plotW, H, black);
    if (volumeH > 0)
        line(0, d.priceH, W, d.priceH, black);
    d.xStep = d.plotW / (double(n) + 2);

    // The last close is marked on the scale; the labels it would cover make way for it.
    const double h = text.height();
    QRectF closeRect;
    if (std::isfinite(y(last.close)) && d.priceH >= h)
        closeRect =
            QRectF(d.plotW, std::clamp(y(last.close) - h / 2, 0.0, d.priceH - h), W - d.plotW, h);
    for (const PriceLevel& level : axis.levels) {
        const double at = y(level.price);
        if (!level.label.isEmpty()) {
            const QRectF rect(d.plotW, at - h / 2, text.width(level.label), h);
            if (!rect.intersects(closeRect))
                print(d.plotW, rect.top(), level.label, ChartLabel::Price);
        }
        if (level.grid) // a grid line stops a pixel short of the scale's line
            line(0, at, d.plotW - 15, at, options.colours.grid);
    }
    if (!closeRect.isNull()) {
        const quint32 colour = lastUp ? options.colours.up : options.colours.down;
        d.primitives.append({ChartPrimitive::FilledRect,
                             closeRect.left() + 15,
                             closeRect.top(),
                             closeRect.right() - 15,
                             closeRect.bottom() - 15,
                             colour,
                             {}});
        d.primitives.append({ChartPrimitive::Text, d.plotW, closeRect.top(), 0, 0,
                             options.colours.background, lastClose});
        d.labels.append({ChartLabel::LastClose,
                         QRectF(d.plotW, closeRect.top(), text.width(lastClose), h), lastClose});
    }

    DateAxisLayout layout;
    layout.xStep = d.xStep;
    layout.plotW = d.plotW;
    layout.labelY = d.plotH;
    layout.intraday = options.intraday;
    const QList<DateLabel> dates = computeDateLabels(records, n, layout, text);
    qsizetype nextDate = 0;
    auto printDatesAfter = [&](qsizetype i) {
        for (; nextDate < dates.size() && dates[nextDate].after == i; ++nextDate)
            print(dates[nextDate].x, d.plotH, dates[nextDate].text,
                  dates[nextDate].last ? ChartLabel::LastDate : ChartLabel::Date);
    };
    printDatesAfter(-1);

    auto colourOf = [&](double open, double close) {
        return close >= open ? options.colours.up : options.colours.down;
    };
    // Records closer than two pixels draw one high-low line per pixel column, coloured by the
    // column's first open and last close: a long history keeps its shape instead of a smear.
    const bool dense = type != ChartType::Line && d.xStep < 30;
    const double halfBody = std::min(150.0, std::floor(d.xStep * 0.35 / 15) * 15);
    const double tick = std::clamp(std::floor(d.xStep * 0.4 / 15) * 15, 15.0, 50.0);
    qint64 column = std::numeric_limits<qint64>::min();
    double columnX = 0, columnHigh = 0, columnLow = 0, columnOpen = 0, columnClose = 0;
    auto flushColumn = [&] {
        if (column != std::numeric_limits<qint64>::min())
            line(columnX, y(columnHigh), columnX, y(columnLow), colourOf(columnOpen, columnClose));
    };
    double x = 10, lastX = 10, prevY = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const ChartRecord& r = records[i];
        x += d.xStep;
        if (dense) {
            const qint64 c = pixelColumn(x);
            if (c != column) {
                flushColumn();
                column = c;
                columnX = x;
                columnHigh = r.high;
                columnLow = r.low;
                columnOpen = r.open;
            }
            columnHigh = std::max(columnHigh, r.high);
            columnLow = std::min(columnLow, r.low);
            columnClose = r.close;
            printDatesAfter(i);
            continue;
        }
        const quint32 colour = colourOf(r.open, r.close);
        switch (type) {
        case ChartType::Candle:
            // Rising candles are hollow, falling ones filled; a body is at least a pixel.
            line(x, y(r.high), x, y(r.low), colour);
            if (r.open <= r.close && halfBody > 0)
                line(x, y(r.open), x, y(r.close), options.colours.background);
            d.primitives.append(
                {r.open <= r.close ? ChartPrimitive::Rect : ChartPrimitive::FilledRect,
                 x - halfBody,
                 y(r.open),
                 x + halfBody,
                 y(r.close),
                 colour,
                 {}});
            break;
        case ChartType::Bar:
            line(x, y(r.high), x, y(r.low), colour);
            line(x, y(r.open), x - tick, y(r.open), colour);
            line(x, y(r.close), x + tick, y(r.close), colour);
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
    if (dense)
        flushColumn();

    if (volumeH > 0) {
        // The tallest bar stops two pixels below the price plot; wide bars once there is room.
        const double scale = most > 0 ? (volumeH - 30) / most : 0;
        d.volumeScale = scale;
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
        // Its scale's labels stand in the strip, highest first, each lowered below the one
        // above it or the price plot where it would reach them.
        double below = d.priceH;
        for (auto v = volumeLevels.crbegin(); v != volumeLevels.crend(); ++v) {
            const double top = std::max(below, base - *v * scale - h / 2);
            if (top + h > d.plotH)
                break;
            print(d.plotW, top, u' ' + chartVolumeText(*v), ChartLabel::Volume);
            below = top + h;
        }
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

double chartPriceAt(const ChartDrawing& drawing, double y)
{
    if (drawing.count <= 0 || !(drawing.yScale > 0) || y < 0 || y > drawing.priceH)
        return std::numeric_limits<double>::quiet_NaN();
    return drawing.bottom + (drawing.priceH - y) / drawing.yScale;
}

QString chartPriceText(const ChartDrawing& drawing, double price)
{
    // A tenth of the label step tells the pointer's place well enough.
    const int decimals = std::min(4, decimalsOf(drawing.labelStep / 10));
    return priceText(price, decimals).trimmed();
}

QString chartVolumeText(double volume)
{
    const QLocale locale;
    auto scaled = [&](double v, QChar unit) {
        const int decimals = v < 10 && std::abs(v - std::round(v)) > 1e-9 ? 1 : 0;
        return locale.toString(v, 'f', decimals) + unit;
    };
    if (std::abs(volume) >= 1e6)
        return scaled(volume / 1e6, u'M');
    if (std::abs(volume) >= 1e4)
        return scaled(volume / 1e3, u'K');
    return locale.toString(volume, 'f', 0);
}

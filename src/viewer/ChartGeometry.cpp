#include "ChartGeometry.h"

#include "common/LocaleDates.h"

#include <cmath>

namespace {

// Whole number nearest to v, halves to the even neighbour (the default rounding mode).
double roundHalfEven(double v)
{
    return std::nearbyint(v);
}

// "d/m/yy" with the user's separator.
QString shortDatePattern()
{
    QString sep = LocaleDateSeparator();
    if (sep.isEmpty())
        sep = QStringLiteral("/");
    return QStringLiteral("d") + sep + QStringLiteral("M") + sep + QStringLiteral("yy");
}

// A number as printed on the scale: a blank where a plus sign would stand.
QString priceLabel(double p)
{
    const QString digits = QString::number(p, 'g', 15);
    return p < 0 ? digits : QStringLiteral(" ") + digits;
}

} // namespace

double ChartPrice(double v)
{
    return std::round(v * 100.0) / 100.0;
}

ChartDrawing ComputeChart(const QList<ChartRecord>& records, ChartType type, double W, double H)
{
    ChartDrawing d;
    if (records.isEmpty())
        return d;
    auto line = [&](double x1, double y1, double x2, double y2, quint32 rgb = 0) {
        d.primitives.append({ChartPrimitive::Line, x1, y1, x2, y2, rgb, {}});
    };
    const QString datePattern = shortDatePattern();
    const QLocale locale;
    auto shortDate = [&](qint32 date) { return FormatDateNumber(date, datePattern, locale); };
    d.primitives.reserve(records.size() * 3 + records.size() / 25 +
                         512); // series, date labels, grid
    auto text = [&](double x, double y, const QString& t) {
        d.primitives.append({ChartPrimitive::Text, x, y, 0, 0, 0, t});
    };

    float maxHigh = float(records.first().high), minLow = float(records.first().low);
    for (const ChartRecord& r : records) {
        maxHigh = std::max(maxHigh, float(r.high));
        minLow = std::min(minLow, float(r.low));
    }
    d.top = roundHalfEven(maxHigh) + 1;
    d.bottom = roundHalfEven(minLow) - 1;

    d.plotW = W - 650;
    d.plotH = H - 500;
    line(0, d.plotH, W, d.plotH);
    line(d.plotW, 0, d.plotW, H);

    const double n = double(records.size());
    d.xStep = d.plotW / (n + 2);
    d.yScale = d.plotH / (d.top - d.bottom);
    auto y = [&](double v) { return d.plotH - (v - d.bottom) * d.yScale; };

    // Price grid and scale: labels at the bottom, every tenth level and the top.
    double level = d.plotH;
    int c = 0;
    for (double p = d.bottom; p <= d.top; p += 1, level -= d.yScale) {
        ++c;
        if (p == d.bottom || p == d.top || c == 10) {
            text(d.plotW, level, priceLabel(p));
            c = 0;
        }
        if (p != d.bottom)
            line(0, level, d.plotW, level, ChartGridColour);
    }

    text(10, d.plotH, shortDate(records.first().date));

    double x = 10, lastX = 10, prevY = 0;
    int counter = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ChartRecord& r = records[i];
        x += d.xStep;
        switch (type) {
        case ChartType::Candle:
            line(x, y(r.high), x, y(r.low));
            line(x, y(r.open), x, y(r.close), ChartEraserColour);
            d.primitives.append(
                {r.open <= r.close ? ChartPrimitive::Rect : ChartPrimitive::FilledRect,
                 x - 15,
                 y(r.open),
                 x + 15,
                 y(r.close),
                 0,
                 {}});
            break;
        case ChartType::Bar:
            line(x, y(r.high), x, y(r.low));
            line(x, y(r.open), x - 50, y(r.open));
            line(x, y(r.close), x + 50, y(r.close));
            break;
        case ChartType::Line:
            if (prevY == 0)
                prevY = y(r.close);
            line(lastX, prevY, x, y(r.close));
            prevY = y(r.close);
            break;
        case ChartType::None:
            break;
        }
        if (++counter == 25) {
            counter = 0;
            text(lastX, d.plotH, shortDate(r.date)); // under the previous record
        }
        lastX = x;
    }
    text(x - 700, d.plotH, FormatLocaleDate(records.last().date));
    return d;
}

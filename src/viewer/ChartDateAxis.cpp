// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartDateAxis.h"

#include "ChartGeometry.h"
#include "ChartText.h"
#include "DatasheetModel.h"
#include "common/LocaleDates.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Space kept between two labels.
constexpr double ClassicGap = 15;   // a pixel: the classic labels only move when they would touch
constexpr double CalendarGap = 120; // 8 pixels between calendar labels

double recordX(const DateAxisLayout& layout, qsizetype i)
{
    return 10 + double(i + 1) * layout.xStep;
}

bool overlaps(double left1, double right1, double left2, double right2, double gap)
{
    return left1 < right2 + gap && left2 < right1 + gap;
}

// Days since 1970-01-01 of a yyyymmdd number (proleptic Gregorian); any number gives some day.
qint64 dayNumber(qint32 date)
{
    qint64 y = date / 10000;
    const qint64 m = date / 100 % 100, d = date % 100;
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct Unit
{
    enum Kind
    {
        Minutes,
        Days,
        Weeks,
        Months,
        Years
    };
    Kind kind;
    int n;
};

qint64 unitKey(const Unit& u, const ChartRecord& r)
{
    switch (u.kind) {
    case Unit::Minutes:
        return dayNumber(r.date) * 10000 + (r.time / 10000 * 60 + r.time / 100 % 100) / u.n;
    case Unit::Days:
        return dayNumber(r.date);
    case Unit::Weeks:
        return floorDiv(dayNumber(r.date) + 3, 7); // weeks from Monday (1970-01-01 a Thursday)
    case Unit::Months:
        return floorDiv(qint64(r.date / 10000) * 12 + r.date / 100 % 100 - 1, u.n);
    case Unit::Years:
        return floorDiv(r.date / 10000, u.n);
    }
    return 0;
}

void classicLabels(const ChartRecord* records, qsizetype n, const DateAxisLayout& layout,
                   QList<DateLabel>& out)
{
    const QString pattern = chartShortDatePattern();
    const QLocale locale;
    out.append({10, formatDateNumber(records[0].date, pattern, locale), -1, false});
    for (qsizetype i = 24; i < n; i += 25)
        out.append({10 + double(i) * layout.xStep,
                    formatDateNumber(records[i].date, pattern, locale), i, false});
    out.append({recordX(layout, n - 1) - 700, formatLocaleDate(records[n - 1].date), n - 1, true});
}

bool classicCollides(const QList<DateLabel>& labels, const DateAxisLayout& layout,
                     const ChartTextMetrics& text)
{
    const DateLabel& last = labels.last();
    const double lastRight = last.x + text.width(last.text);
    const QRectF lastRect(last.x - ClassicGap, layout.labelY, lastRight - last.x + 2 * ClassicGap,
                          text.height());
    if (!layout.bottomPriceLabel.isNull() && lastRect.intersects(layout.bottomPriceLabel))
        return true;
    double prevRight = -1e300;
    for (qsizetype i = 0; i + 1 < labels.size(); ++i) {
        const double right = labels[i].x + text.width(labels[i].text);
        if (labels[i].x < prevRight + ClassicGap ||
            overlaps(labels[i].x, right, last.x, lastRight, ClassicGap))
            return true;
        prevRight = right;
    }
    return false;
}

QList<Unit> unitsFor(bool intraday)
{
    QList<Unit> units;
    if (intraday)
        for (const int m : {1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360})
            units.append({Unit::Minutes, m});
    units.append({Unit::Days, 1});
    units.append({Unit::Weeks, 1});
    for (const int m : {1, 3, 6})
        units.append({Unit::Months, m});
    for (const int y : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000})
        units.append({Unit::Years, y});
    return units;
}

} // namespace

QString chartShortDatePattern()
{
    QString sep = localeDateSeparator();
    if (sep.isEmpty())
        sep = QStringLiteral("/");
    return QStringLiteral("d") + sep + QStringLiteral("M") + sep + QStringLiteral("yy");
}

QList<DateLabel> computeDateLabels(const ChartRecord* records, qsizetype n,
                                   const DateAxisLayout& layout, const ChartTextMetrics& text)
{
    QList<DateLabel> out;
    if (n <= 0)
        return out;
    const QString pattern = chartShortDatePattern();
    const QLocale locale;
    const double dateWidth = text.width(formatDateNumber(20281228, pattern, locale));
    if (!layout.intraday) {
        // Labels every 25 records that are sure to overprint are not worth making.
        const bool crowded = n > 25 && 25 * layout.xStep < dateWidth * 0.6;
        if (!crowded) {
            classicLabels(records, n, layout, out);
            if (!classicCollides(out, layout, text))
                return out;
            out.clear();
        }
    }

    // The last label keeps its place unless it would reach the price scale.
    QString lastText = formatLocaleDate(records[n - 1].date);
    if (layout.intraday)
        lastText += u' ' + DatasheetModel::timeText(records[n - 1].time);
    const double lastWidth = text.width(lastText);
    // In a window too narrow for it, the last label is left out rather than printed over the
    // scale; the others then only have to end before the scale.
    const double lastLimit = layout.plotW - lastWidth - CalendarGap;
    const bool lastFits = lastLimit >= 0;
    const double lastX = lastFits ? std::max(0.0, std::min(recordX(layout, n - 1) - 700, lastLimit))
                                  : layout.plotW + CalendarGap;
    const QString firstText = formatDateNumber(records[0].date, pattern, locale);
    double right = 10 + text.width(firstText);
    if (right + CalendarGap <= lastX)
        out.append({10, firstText, -1, false});
    else
        right = -1e300;

    double monthWidth = 0;
    for (int m = 1; m <= 12; ++m)
        monthWidth = std::max(monthWidth, text.width(locale.toString(QDate(2028, m, 1), "MMM yy")));
    const double timeWidth = text.width(QStringLiteral("23:59"));
    const double yearWidth = text.width(QStringLiteral("2028"));

    const QList<Unit> units = unitsFor(layout.intraday);
    const Unit* chosen = &units.last();
    for (const Unit& u : units) {
        const double width = u.kind == Unit::Minutes  ? timeWidth
                             : u.kind == Unit::Months ? monthWidth
                             : u.kind == Unit::Years  ? yearWidth
                                                      : dateWidth;
        const qsizetype capacity = qsizetype(layout.plotW / (width + CalendarGap)) - 1;
        qsizetype count = 0;
        qint64 prev = unitKey(u, records[0]);
        for (qsizetype i = 1; i < n && count <= capacity; ++i) {
            const qint64 key = unitKey(u, records[i]);
            count += key != prev;
            prev = key;
        }
        if (count <= capacity) {
            chosen = &u;
            break;
        }
    }

    const Unit& u = *chosen;
    qint64 prev = unitKey(u, records[0]);
    for (qsizetype i = 1; i < n; ++i) {
        const qint64 key = unitKey(u, records[i]);
        if (key == prev)
            continue;
        prev = key;
        const ChartRecord& r = records[i];
        QString label;
        if (u.kind == Unit::Minutes && r.date == records[i - 1].date)
            label = DatasheetModel::timeText(r.time / 100 * 100);
        else if (u.kind == Unit::Minutes || u.kind == Unit::Days || u.kind == Unit::Weeks)
            label = formatDateNumber(r.date, pattern, locale);
        else if (u.kind == Unit::Months)
            label = formatDateNumber(r.date, QStringLiteral("MMM yy"), locale);
        else
            label = formatDateNumber(r.date, QStringLiteral("yyyy"), locale);
        const double x = recordX(layout, i), width = text.width(label);
        if (x < right + CalendarGap || x + width + CalendarGap > lastX)
            continue;
        out.append({x, label, n - 1, false});
        right = x + width;
    }
    if (lastFits)
        out.append({lastX, lastText, n - 1, true});
    return out;
}

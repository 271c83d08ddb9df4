// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LocaleDates.h"
#include "store/MetaStockWriter.h"
#include "support/Controls.h"
#include "support/TestHome.h"
#include "viewer/ChartDateAxis.h"
#include "viewer/ChartGeometry.h"
#include "viewer/ChartPriceAxis.h"
#include "viewer/ChartSpan.h"
#include "viewer/ChartText.h"
#include "viewer/ChartWindow.h"

#include <QDir>
#include <QPalette>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

namespace {

int px(double twips)
{
    return int(std::floor(twips / 15 + 0.5));
}

QList<ChartRecord> days(int n, double low, double high)
{
    QList<ChartRecord> out;
    QDate d(2024, 1, 1);
    for (int i = 0; i < n; ++i, d = d.addDays(1))
        out.append({dateToDateNumber(d), low, high, low, (low + high) / 2, 1000});
    return out;
}

QList<ChartPrimitive> ofKind(const ChartDrawing& d, ChartPrimitive::Kind kind,
                             quint32 rgb = 0xFFFFFFFF)
{
    QList<ChartPrimitive> out;
    for (const ChartPrimitive& p : d.primitives)
        if (p.kind == kind && (rgb == 0xFFFFFFFF || p.rgb == rgb))
            out << p;
    return out;
}

// Bars of one minute from 09:00 to 17:29 on each of `days` weekdays from 2 January 2003.
QList<ChartRecord> minuteBars(int days)
{
    QList<ChartRecord> out;
    QDate d(2003, 1, 2);
    for (int day = 0; day < days; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        for (int m = 9 * 60; m < 17 * 60 + 30; ++m) {
            const double p = 24000 + (m % 37) * 5 + day * 20;
            out.append(
                {dateToDateNumber(d), p, p + 10, p - 10, p + 5, 10, m / 60 * 10000 + m % 60 * 100});
        }
        ++day;
    }
    return out;
}

// Horizontal grid lines of the price plot, top first.
QList<double> gridLevels(const ChartDrawing& d)
{
    QList<double> out;
    for (const ChartPrimitive& p : ofKind(d, ChartPrimitive::Line, ChartGridColour))
        out << p.y1;
    std::sort(out.begin(), out.end());
    return out;
}

QStringList textsOf(const ChartDrawing& d, ChartLabel::Role role)
{
    QStringList out;
    for (const ChartLabel& l : d.labels)
        if (l.role == role)
            out << l.text;
    return out;
}

QString describe(const ChartLabel& l)
{
    return QStringLiteral("\"%1\" at %2,%3 %4x%5")
        .arg(l.text)
        .arg(l.rect.x() / 15)
        .arg(l.rect.y() / 15)
        .arg(l.rect.width() / 15)
        .arg(l.rect.height() / 15);
}

// Horizontal lines inside the price plot (grid and scale lines alike), top first.
QList<double> priceGridLevels(const ChartDrawing& d)
{
    QList<double> out;
    for (const double y : gridLevels(d))
        if (y < d.priceH)
            out << y;
    return out;
}

// What makes a chart readable: no label covers another, every label lies on the surface; price
// labels only in the price plot (at least five on one taller than 300 pixels), each on a grid
// line at a multiple of the label step; minor grid lines at least 20 pixels apart or none; two or
// three volume labels in K or M inside the volume strip; the last close and the last date there.
void verifyReadable(const ChartDrawing& d, double W, double H)
{
    QVERIFY(!d.labels.isEmpty());
    QCOMPARE(d.labels.size(), ofKind(d, ChartPrimitive::Text).size());
    for (qsizetype i = 0; i < d.labels.size(); ++i) {
        const ChartLabel& a = d.labels[i];
        QVERIFY2(QRectF(-1e-6, -1e-6, W + 2e-6, H + 2e-6).contains(a.rect),
                 qPrintable(describe(a)));
        for (qsizetype j = i + 1; j < d.labels.size(); ++j)
            QVERIFY2(!a.rect.intersects(d.labels[j].rect),
                     qPrintable(describe(a) + " covers " + describe(d.labels[j])));
    }
    const QList<double> grid = priceGridLevels(d);
    QLocale locale;
    int prices = 0, volumes = 0;
    for (const ChartLabel& l : d.labels) {
        if (l.role == ChartLabel::Price) {
            ++prices;
            QVERIFY2(l.rect.top() >= 0 && l.rect.bottom() <= d.priceH, qPrintable(describe(l)));
            bool ok = false;
            const double p = locale.toDouble(l.text.trimmed(), &ok);
            QVERIFY2(ok, qPrintable(describe(l)));
            const double steps = p / d.labelStep;
            QVERIFY2(std::abs(steps - std::round(steps)) < 1e-6, qPrintable(describe(l)));
            const double level = d.priceH - (p - d.bottom) * d.yScale;
            QVERIFY2(std::abs(l.rect.center().y() - level) < 1, qPrintable(describe(l)));
            QVERIFY2(std::any_of(grid.begin(), grid.end(),
                                 [&](double y) { return std::abs(y - level) < 1e-6; }),
                     qPrintable(describe(l) + " has no grid line"));
        } else if (l.role == ChartLabel::Volume) {
            ++volumes;
            QVERIFY2(l.rect.top() >= d.priceH && l.rect.bottom() <= d.plotH,
                     qPrintable(describe(l)));
            QVERIFY2(
                QRegularExpression(QStringLiteral("^ [0-9.,]+[KM]?$")).match(l.text).hasMatch(),
                qPrintable(describe(l)));
        }
    }
    if (d.priceH > 300 * 15)
        QVERIFY2(prices >= 5, qPrintable(QString::number(prices)));
    if (d.priceH < d.plotH && d.plotH - d.priceH >= 100 * 15)
        QVERIFY2(volumes >= 2 && volumes <= 3, qPrintable(QString::number(volumes)));
    QCOMPARE(textsOf(d, ChartLabel::LastDate).size(), 1);
    QCOMPARE(textsOf(d, ChartLabel::LastClose).size(), 1);
    QVERIFY(textsOf(d, ChartLabel::Date).size() >= 1);
    QVERIFY(grid.size() >= 2);
    const double major = d.labelStep * d.yScale;
    for (qsizetype i = 1; i < grid.size(); ++i)
        QVERIFY2(grid[i] - grid[i - 1] >= std::min(MinGridSpacing, major) - 1e-6,
                 qPrintable(QStringLiteral("grid lines %1 and %2 twips, labels %3 apart")
                                .arg(grid[i - 1])
                                .arg(grid[i])
                                .arg(major)));
}

const QString kRealFolders = QStringLiteral("/work/shared/msdata");

} // namespace

class TestChart : public QObject
{
    Q_OBJECT
    std::map<QString, std::unique_ptr<ChartWindow>> m_real;

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { m_real.clear(); }

    void oneRecord()
    {
        const ChartDrawing d = computeChart(days(1, 10, 11), ChartType::Line, 9650, 5500);
        QCOMPARE(d.plotW, 9000.0);
        QCOMPARE(d.plotH, 5000.0);
        QCOMPARE(d.xStep, 3000.0);
        const QList<ChartPrimitive> texts = ofKind(d, ChartPrimitive::Text);
        QCOMPARE(texts.last().text, QStringLiteral("1/1/2024")); // the stored date text
        QCOMPARE(texts.last().x1, 10 + 3000.0 - 700);
        // The first line segment runs level from x = 10 to the record.
        const QList<ChartPrimitive> black = ofKind(d, ChartPrimitive::Line, 0);
        QCOMPARE(black.last().x1, 10.0);
        QCOMPARE(black.last().x2, 3010.0);
        QCOMPARE(black.last().y1, black.last().y2);
    }

    // The range follows the prices with a twentieth to spare, never below zero for positive
    // prices; a label at every round level in the plot.
    void priceScale_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<QStringList>("labels");
        // (the level of the last close, (low + high) / 2, is covered by its box)
        QTest::newRow("10 to 12") << 10.0 << 12.0 << 9.9 << 12.1
                                  << QStringList{" 10.0", " 10.2", " 10.4", " 10.6", " 10.8",
                                                 " 11.2", " 11.4", " 11.6", " 11.8", " 12.0"};
        QTest::newRow("penny stock")
            << 0.008 << 0.25 << 0.0 << 0.2621
            << QStringList{" 0.025", " 0.050", " 0.075", " 0.100", " 0.150",
                           " 0.175", " 0.200", " 0.225", " 0.250"};
        QTest::newRow("a flat penny")
            << 0.001 << 0.001 << 0.0006 << 0.0014
            << QStringList{" 0.0007", " 0.0008", " 0.0009", " 0.0011", " 0.0012", " 0.0013"};
        QTest::newRow("a flat hundredth of a cent")
            << 0.0001 << 0.0001 << 0.0 << 0.0008
            << QStringList{" 0.0002", " 0.0003", " 0.0004", " 0.0005", " 0.0006", " 0.0007"};
        QTest::newRow("zero is kept")
            << 0.0 << 2.0 << 0.0 << 2.1
            << QStringList{" 0.2", " 0.4", " 0.6", " 0.8", " 1.2", " 1.4", " 1.6", " 1.8", " 2.0"};
        QTest::newRow("negative") << -3.0 << 1.0 << -3.2 << 1.2
                                  << QStringList{"-3.0", "-2.5", "-2.0", "-1.5",
                                                 "-0.5", " 0.0", " 0.5", " 1.0"};
    }
    void priceScale()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(QStringList, labels);
        const ChartDrawing d = computeChart(days(3, low, high), ChartType::Bar, 9650, 5500);
        QVERIFY2(qAbs(d.bottom - bottom) < 1e-9, qPrintable(QString::number(d.bottom, 'g', 12)));
        QVERIFY2(qAbs(d.top - top) < 1e-9, qPrintable(QString::number(d.top, 'g', 12)));
        QCOMPARE(textsOf(d, ChartLabel::Price), labels);
        verifyReadable(d, 9650, 5500);
    }

    void dateLabelsEvery25()
    {
        const QList<ChartRecord> records = days(60, 10, 11);
        const ChartDrawing d = computeChart(records, ChartType::Line, 9650, 5500);
        QList<ChartPrimitive> dates;
        for (const ChartPrimitive& t : ofKind(d, ChartPrimitive::Text))
            if (t.y1 == d.plotH && t.x1 != d.plotW) // below the plot, not the bottom price
                dates << t;
        QCOMPARE(dates.size(), 4);
        QCOMPARE(dates[0].text, QStringLiteral("1/1/24"));
        QCOMPARE(dates[0].x1, 10.0);
        QCOMPARE(dates[1].text, formatDateNumber(records[24].date, "d/M/yy"));
        QCOMPARE(dates[1].x1, 10 + 24 * d.xStep); // under record 24
        QCOMPARE(dates[2].x1, 10 + 49 * d.xStep);
        QCOMPARE(dates[3].text, formatLocaleDate(records.last().date));
        QCOMPARE(dates[3].x1, 10 + 60 * d.xStep - 700);
    }

    void candles()
    {
        QList<ChartRecord> r{{20240102, 11, 12, 9, 11, 1},
                             {20240103, 11, 12, 9, 10, 1},
                             {20240104, 10, 12, 9, 11.5, 1}};
        const ChartDrawing d = computeChart(r, ChartType::Candle, 9650, 5500);
        const QList<ChartPrimitive> outlined = ofKind(d, ChartPrimitive::Rect);
        const QList<ChartPrimitive> filled = ofKind(d, ChartPrimitive::FilledRect);
        QCOMPARE(outlined.size(), 2);
        QCOMPARE(filled.size(), 2);               // open above close, and the last close's box
        QCOMPARE(outlined[0].y1, outlined[0].y2); // open = close: a body of no height
        QCOMPARE(outlined[0].x2 - outlined[0].x1, 300.0); // at most ten pixels wide
        QCOMPARE(outlined[0].rgb, ChartColours().up);
        QCOMPARE(filled[1].rgb, ChartColours().down);
        QCOMPARE(ofKind(d, ChartPrimitive::Line, ChartEraserColour).size(), 2); // hollow bodies
        QVERIFY(computeChart({}, ChartType::Candle, 9650, 5500).primitives.isEmpty());
        QCOMPARE(chartPrice(12.345678), 12.3457);
        QCOMPARE(chartPrice(double(0.008f)), 0.008);
    }

    // Rising records are drawn in the palette's up colour, falling ones in its down colour, on
    // the pixels themselves, in a light and a dark palette; both stand out from the background.
    void upAndDownColours_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        for (const char* style : {"bar", "candle", "dense"})
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", style, dark ? "dark" : "light") << style << dark;
    }
    void upAndDownColours()
    {
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QPalette palette;
        palette.setColor(QPalette::Base, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
        palette.setColor(QPalette::Text, dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(Qt::black));
        ChartOptions o;
        o.colours = chartColoursFrom(palette);
        const ChartColours& c = o.colours;
        for (const quint32 colour : {c.up, c.down}) // readable: far from the background
            QVERIFY(std::abs(QColor(colour).lightness() - QColor(c.background).lightness()) > 60);
        QVERIFY(c.up != c.down);
        // Two rising records, then two falling ones (a thousand of each when dense).
        const int each = style == "dense" ? 1000 : 2;
        QList<ChartRecord> records;
        for (int i = 0; i < 4 * each; ++i) {
            const bool up = i < 2 * each;
            records.append({20240101 + i, up ? 10.0 : 12.0, 12.5, 9.5, up ? 12.0 : 10.0, 100});
        }
        ChartSurface surface;
        surface.resize(800, 500);
        const ChartDrawing d =
            computeChart(records, style == "bar" ? ChartType::Bar : ChartType::Candle, 800 * 15.0,
                         500 * 15.0, o);
        surface.setDrawing(d);
        const QImage image = surface.chartImage();
        // On the wick between the body and the high; away from where the two runs meet in a
        // pixel column.
        const int wick = px(d.priceH - (12.25 - d.bottom) * d.yScale);
        auto colourAt = [&](qsizetype i) {
            return image.pixel(px(chartRecordX(d, i)), wick) & 0xFFFFFF;
        };
        const int away = each > 2 ? 10 : 0;
        QCOMPARE(colourAt(away), c.up);
        QCOMPARE(colourAt(2 * each - 1 - away), c.up);
        QCOMPARE(colourAt(2 * each + away), c.down);
        QCOMPARE(colourAt(4 * each - 1 - away), c.down);
        if (style != "dense")
            return;
        // One high-low line per pixel column, none for a record on a column already drawn.
        QVERIFY(d.xStep < 30);
        QSet<int> columns;
        int lines = 0;
        for (const ChartPrimitive& p : d.primitives)
            if (p.kind == ChartPrimitive::Line && (p.rgb == c.up || p.rgb == c.down)) {
                ++lines;
                columns.insert(px(p.x1));
                QCOMPARE(px(p.y1), px(d.priceH - (12.5 - d.bottom) * d.yScale)); // the high
            }
        QCOMPARE(lines, columns.size());
        QVERIFY(lines <= px(d.plotW) + 1 && lines < records.size() / 2);
    }

    // Every record is held, big volumes included; options redraw from memory.
    void windowHoldsEveryRecord()
    {
        TestHome home;
        const QString dir = home.file("data");
        {
            ms::MetaStockWriter w;
            w.CreateFolder(dir.toStdString());
            w.OpenFolder(dir.toStdString());
            w.CreateSecurity("BIG", "Big", 1);
            QDate d(1900, 1, 1);
            for (int i = 0; i < 40000; ++i, d = d.addDays(1))
                w.AddRecord(dateToDateNumber(d), 0, 10, 11 + i % 7, 9, 10.5, 5e9, 0);
            w.CloseFolder();
        }
        ChartWindow chart(dir, " BIG ");
        chart.resize(800, 500);
        chart.show();
        QVERIFY(chart.load());
        QCOMPARE(chart.records().size(), 40000);
        QCOMPARE(chart.records().last().volume, 5e9);
        QCOMPARE(chart.records().last().date, dateToDateNumber(QDate(1900, 1, 1).addDays(39999)));
        const int lineCount = ofKind(chart.surface()->drawing(), ChartPrimitive::Line).size();

        QDir(dir).removeRecursively(); // the store is not read again
        QTest::mouseClick(child<QRadioButton>(&chart, "candleButton"), Qt::LeftButton);
        QVERIFY(!ofKind(chart.surface()->drawing(), ChartPrimitive::Rect).isEmpty() ||
                !ofKind(chart.surface()->drawing(), ChartPrimitive::FilledRect).isEmpty());
        QVERIFY(ofKind(chart.surface()->drawing(), ChartPrimitive::Line).size() != lineCount);
        QCOMPARE(chart.surface()->objectName(), QStringLiteral("chartSurface"));

        ChartWindow missing(dir, "BIG");
        QVERIFY(!missing.load());
        QVERIFY(missing.records().isEmpty());
    }

    // Label steps of 1, 2, 2.5 or 5 times a power of ten, labels apart and inside the plot, grid
    // lines between them only where they stand 20 pixels apart.
    void priceSteps_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("plotH");
        QTest::addColumn<double>("gridStep");
        QTest::addColumn<double>("labelStep");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("someLabels");
        QTest::newRow("intraday index") << 20650.0 << 26390.0 << 7000.0 << 500.0 << 1000.0
                                        << "en_US" << QStringList{" 21000", " 22000", " 26000"};
        QTest::newRow("intraday index, maximised")
            << 20650.0 << 26390.0 << 13500.0 << 200.0 << 1000.0 << "en_US"
            << QStringList{" 21000", " 22000", " 23000", " 24000", " 25000", " 26000"};
        QTest::newRow("whole units") << 100.3 << 118.6 << 3780.0 << 2.0 << 2.0 << "en_US"
                                     << QStringList{" 100", " 102", " 110", " 118"};
        QTest::newRow("decimals, German") << 10.3 << 11.6 << 3780.0 << 0.2 << 0.2 << "de_DE"
                                          << QStringList{" 10,4", " 11,0", " 11,6"};
        QTest::newRow("below zero") << -480.0 << 95.0 << 2500.0 << 100.0 << 100.0 << "en_US"
                                    << QStringList{"-400", "-200", " 0"};
        QTest::newRow("the finest step") << 0.0100 << 0.0102 << 4500.0 << 0.0001 << 0.0001
                                         << "en_US" << QStringList{" 0.0100", " 0.0102"};
        QTest::newRow("beyond whole units")
            << 1e30 << 1.0000001e30 << 5000.0 << 0.0 << 0.0 << "en_US" << QStringList{};
    }
    void priceSteps()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, plotH);
        QFETCH(double, gridStep);
        QFETCH(double, labelStep);
        QFETCH(QString, locale);
        QFETCH(QStringList, someLabels);
        QLocale::setDefault(QLocale(locale));
        const double labelHeight = 210;
        const PriceAxis a = computePriceAxis(low, high, plotH, labelHeight);
        QStringList labels;
        for (const PriceLevel& level : a.levels)
            if (!level.label.isEmpty())
                labels << level.label;
        if (gridStep > 0) {
            QVERIFY2(qAbs(a.gridStep - gridStep) < 1e-12, qPrintable(labels.join('|')));
            QVERIFY2(qAbs(a.labelStep - labelStep) < 1e-12, qPrintable(labels.join('|')));
        }
        QVERIFY(a.bottom < low && a.top > high);
        const double scale = plotH / (a.top - a.bottom);
        double lastGrid = -1e300, lastLabel = -1e300;
        for (const PriceLevel& level : a.levels) {
            const double y = (a.top - level.price) * scale;
            if (level.grid) {
                QVERIFY((level.price - lastGrid) * scale >=
                        std::min(MinGridSpacing, a.labelStep * scale) - 1e-6);
                lastGrid = level.price;
            }
            if (!level.label.isEmpty()) {
                QVERIFY2((level.price - lastLabel) * scale >= 1.5 * labelHeight,
                         qPrintable(level.label));
                QVERIFY(y >= labelHeight / 2 && y <= plotH - labelHeight / 2);
                lastLabel = level.price;
            }
        }
        QVERIFY(a.levels.size() <= std::max(plotH / MinGridSpacing, 12.0) + 2);
        for (const QString& label : someLabels)
            QVERIFY2(labels.contains(label), qPrintable(labels.join('|')));
    }

    // Calendar labels: as dense as the width allows, times within a day and dates at day starts.
    void calendarDateLabels_data()
    {
        QTest::addColumn<QList<ChartRecord>>("records");
        QTest::addColumn<bool>("intraday");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("expected"); // the date labels between the first and last
        QList<ChartRecord> years;
        for (QDate d(1990, 1, 1); d.year() < 2010; d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                years.append({dateToDateNumber(d), 10, 11, 9, 10, 100});
        QTest::newRow("20 years, two a label")
            << years << false << 9650.0
            << QStringList{"1992", "1994", "1996", "1998", "2000", "2002", "2004"};
        QTest::newRow("20 years, wide")
            << years << false << 28800.0
            << QStringList{"1991", "1992", "1993", "1994", "1995", "1996", "1997", "1998", "1999",
                           "2000", "2001", "2002", "2003", "2004", "2005", "2006", "2007", "2008"};
        QTest::newRow("a year in quarters")
            << years.mid(0, 261) << false << 9650.0 << QStringList{"Apr 90", "Jul 90", "Oct 90"};
        QTest::newRow("two days of minutes")
            << minuteBars(2) << true << 9650.0
            << QStringList{"12:00", "14:00", "16:00", "3/1/03", "12:00"};
        QTest::newRow("ten weeks of minutes")
            << minuteBars(50) << true << 9650.0 << QStringList{"Feb 03"};
    }
    void calendarDateLabels()
    {
        QFETCH(QList<ChartRecord>, records);
        QFETCH(bool, intraday);
        QFETCH(double, width);
        QFETCH(QStringList, expected);
        ChartOptions o;
        o.intraday = intraday;
        const ChartDrawing d = computeChart(records, ChartType::Line, width, 5500, o);
        QCOMPARE(textsOf(d, ChartLabel::Date).mid(1), expected);
        verifyReadable(d, width, 5500);
        // Each stands at its period's first record, which is another period than the one before.
        for (const ChartLabel& l : d.labels) {
            if (l.role != ChartLabel::Date || l.rect.x() == 10)
                continue;
            const qsizetype i = chartRecordAt(d, l.rect.x(), 0);
            QCOMPARE(chartRecordX(d, i), l.rect.x());
            QVERIFY(records[i].date != records[i - 1].date ||
                    records[i].time / 10000 != records[i - 1].time / 10000);
        }
        if (intraday) // the last label has the last bar's time
            QCOMPARE(textsOf(d, ChartLabel::LastDate).first(),
                     formatLocaleDate(records.last().date) + " 17:29");
    }

    // Damaged or absurd records (huge prices, no date, a month 13) draw something bounded and
    // readable, quickly, in every style.
    void absurdRecordsStayBounded_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("line") << int(ChartType::Line);
        QTest::newRow("bar") << int(ChartType::Bar);
        QTest::newRow("candle") << int(ChartType::Candle);
    }
    void absurdRecordsStayBounded()
    {
        QFETCH(int, style);
        QList<ChartRecord> records = days(3000, 10, 12);
        records[10] = {0, 1e30, 1.7e38, -1.7e38, 1e-30, 4e9};
        records[11].date = 20241399;
        records[12] = {20240101, 0, 0, 0, 0, -5, 999999};
        ChartSurface surface;
        surface.resize(800, 500);
        ChartOptions o;
        o.volumePane = true;
        const ChartDrawing d = computeChart(records, ChartType(style), 800 * 15.0, 500 * 15.0, o);
        QVERIFY(d.primitives.size() < 3000 * 4 + 1000);
        for (qsizetype i = 0; i < d.labels.size(); ++i)
            for (qsizetype j = i + 1; j < d.labels.size(); ++j)
                QVERIFY(!d.labels[i].rect.intersects(d.labels[j].rect));
        surface.setDrawing(d);
        QCOMPARE(surface.chartImage().size(), QSize(800, 500));
    }

    // However small the window, no label covers another one.
    void smallWindowsNeverOverprint_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        for (const int n : {1, 3, 60, 5000})
            for (const double w : {1200.0, 2500.0, 4000.0})
                for (const double h : {900.0, 2000.0})
                    QTest::addRow("%d records, %gx%g", n, w, h) << n << w << h;
    }
    void smallWindowsNeverOverprint()
    {
        QFETCH(int, records);
        QFETCH(double, width);
        QFETCH(double, height);
        for (const bool volume : {false, true}) {
            ChartOptions o;
            o.volumePane = volume;
            const ChartDrawing d = computeChart(days(records, 10, 11 + records % 500),
                                                ChartType::Candle, width, height, o);
            for (qsizetype i = 0; i < d.labels.size(); ++i)
                for (qsizetype j = i + 1; j < d.labels.size(); ++j)
                    QVERIFY2(
                        !d.labels[i].rect.intersects(d.labels[j].rect),
                        qPrintable(describe(d.labels[i]) + " covers " + describe(d.labels[j])));
        }
    }

    // The classic labels stay wherever they do not collide, also for a zoomed span.
    void classicLabelsInAZoomedSpan()
    {
        const QList<ChartRecord> records = days(200, 10, 11);
        ChartOptions o;
        o.first = 100;
        o.count = 60;
        const ChartDrawing zoomed = computeChart(records, ChartType::Bar, 9650, 5500, o);
        const ChartDrawing plain = computeChart(records.mid(100, 60), ChartType::Bar, 9650, 5500);
        QCOMPARE(zoomed.primitives.size(), plain.primitives.size());
        for (qsizetype i = 0; i < plain.primitives.size(); ++i) {
            QCOMPARE(zoomed.primitives[i].x1, plain.primitives[i].x1);
            QCOMPARE(zoomed.primitives[i].y2, plain.primitives[i].y2);
            QCOMPARE(zoomed.primitives[i].text, plain.primitives[i].text);
        }
        QCOMPARE(textsOf(zoomed, ChartLabel::Date).size(), 3); // the first, 25th and 50th
        QCOMPARE(chartRecordAt(zoomed, 10 + 5 * zoomed.xStep, 100), qsizetype(104));
        QCOMPARE(chartRecordAt(zoomed, zoomed.plotW + 1, 100), qsizetype(-1));
        QCOMPARE(chartRecordAt(zoomed, 100, zoomed.plotH + 1), qsizetype(-1));
    }

    void spans_data()
    {
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<double>("factor");
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("newFirst");
        QTest::addColumn<qsizetype>("newCount");
        QTest::newRow("in around the middle") << qsizetype(0) << qsizetype(1000) << 0.5
                                              << qsizetype(500) << qsizetype(250) << qsizetype(500);
        QTest::newRow("in around the start") << qsizetype(0) << qsizetype(1000) << 0.5
                                             << qsizetype(0) << qsizetype(0) << qsizetype(500);
        QTest::newRow("out beyond everything") << qsizetype(400) << qsizetype(500) << 4.0
                                               << qsizetype(600) << qsizetype(0) << qsizetype(1000);
        QTest::newRow("out at the end") << qsizetype(900) << qsizetype(100) << 2.0 << qsizetype(999)
                                        << qsizetype(800) << qsizetype(200);
        QTest::newRow("not below the smallest span")
            << qsizetype(100) << qsizetype(12) << 0.1 << qsizetype(106) << qsizetype(101)
            << MinChartSpan;
        QTest::newRow("a small span still moves") << qsizetype(0) << qsizetype(12) << 1.01
                                                  << qsizetype(0) << qsizetype(0) << qsizetype(13);
    }
    void spans()
    {
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, count);
        QFETCH(double, factor);
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, newFirst);
        QFETCH(qsizetype, newCount);
        QCOMPARE(zoomSpan({first, count}, 1000, factor, anchor), (ChartSpan{newFirst, newCount}));
        QCOMPARE(panSpan({100, 50}, 1000, -30), (ChartSpan{70, 50}));
        QCOMPARE(panSpan({100, 50}, 1000, -300), (ChartSpan{0, 50}));
        QCOMPARE(panSpan({900, 50}, 1000, 300), (ChartSpan{950, 50}));
        QCOMPARE(zoomSpan({0, 5}, 5, 0.5, 2), (ChartSpan{0, 5}));
        QCOMPARE(fullSpan(0), (ChartSpan{0, 0}));
    }

    // The real folders that were unreadable: every style, a window of 800 x 600 and a maximised
    // one, all records and zoomed in.
    void realFoldersAreReadable_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("zoom");
        const struct
        {
            const char* folder;
            const char* symbol;
        } securities[] = {{"asx", "AWC"}, {"asx", "DDD"}, {"italy_xmaster/Intraday", "FIB30"}};
        for (const auto& s : securities)
            for (const QSize size : {QSize(800, 600), QSize(1920, 1080)})
                for (const char* style : {"lineButton", "barButton", "candleButton"})
                    for (const double zoom : {1.0, 0.1, 0.002})
                        QTest::addRow("%s %dx%d %s zoom %g", s.symbol, size.width(), size.height(),
                                      style, zoom)
                            << QString::fromLatin1(s.folder) << QString::fromLatin1(s.symbol)
                            << size << QString::fromLatin1(style) << zoom;
    }
    void realFoldersAreReadable()
    {
        QFETCH(QString, folder);
        QFETCH(QString, symbol);
        QFETCH(QSize, window);
        QFETCH(QString, style);
        QFETCH(double, zoom);
        std::unique_ptr<ChartWindow>& chart = m_real[symbol];
        if (!chart) {
            chart = std::make_unique<ChartWindow>(kRealFolders + u'/' + folder, symbol);
            chart->show();
            QVERIFY(chart->load());
            QVERIFY(chart->records().size() > 1000);
        }
        chart->resize(window);
        QTest::mouseClick(child<QRadioButton>(chart.get(), qPrintable(style)), Qt::LeftButton);
        chart->showAll();
        if (zoom != 1)
            chart->zoom(zoom);
        const ChartDrawing& d = chart->surface()->drawing();
        QCOMPARE(d.count,
                 std::max(MinChartSpan, qsizetype(std::llround(chart->records().size() * zoom))));
        QVERIFY(d.priceH < d.plotH); // the volume pane
        verifyReadable(d, chart->surface()->width() * 15.0, chart->surface()->height() * 15.0);
        // The range is the visible prices' with a small margin, not below zero.
        double low = 1e300, high = -1e300;
        for (qsizetype i = d.first; i < d.first + d.count; ++i) {
            low = std::min(low, chart->records()[i].low);
            high = std::max(high, chart->records()[i].high);
        }
        QVERIFY(d.bottom >= 0 && d.bottom <= low && d.top >= high);
        QVERIFY2(d.top - d.bottom <= (high - low) * 1.1 + 0.0005 + high * 1e-5,
                 qPrintable(QStringLiteral("%1 to %2 for %3 to %4")
                                .arg(d.bottom)
                                .arg(d.top)
                                .arg(low)
                                .arg(high)));
        QVERIFY(d.labelStep >= FinestPriceStep);
        // The chart types stand above the plot, not over it.
        const QWidget* types = child<QRadioButton>(chart.get(), "lineButton");
        QVERIFY(!QRect(types->mapTo(chart.get(), QPoint()), types->size())
                     .intersects(chart->surface()->geometry()));
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"

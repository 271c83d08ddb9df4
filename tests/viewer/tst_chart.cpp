#include "common/LocaleDates.h"
#include "store/MetaStockWriter.h"
#include "support/Controls.h"
#include "support/TestHome.h"
#include "viewer/ChartGeometry.h"
#include "viewer/frmChart.h"

#include <QDir>
#include <QRadioButton>
#include <QTest>

namespace {

QList<ChartRecord> days(int n, double low, double high)
{
    QList<ChartRecord> out;
    QDate d(2024, 1, 1);
    for (int i = 0; i < n; ++i, d = d.addDays(1))
        out.append({DateToDateNumber(d), low, high, low, (low + high) / 2, 1000});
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

} // namespace

class TestChart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void oneRecord()
    {
        const ChartDrawing d = ComputeChart(days(1, 10, 11), ChartType::Line, 9650, 5500);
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

    void priceScale_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("10.2 to 12.7") << 10.2 << 12.7 << 9.0 << 14.0 << QStringList{" 9", " 14"};
        QTest::newRow("25 units") << 100.0 << 123.0 << 99.0 << 124.0
                                  << QStringList{" 99", " 109", " 119", " 124"};
        QTest::newRow("halves to even") << 10.5 << 12.5 << 9.0 << 13.0 << QStringList{" 9", " 13"};
        QTest::newRow("negative") << -3.2 << 1.4 << -4.0 << 2.0 << QStringList{"-4", " 2"};
    }
    void priceScale()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(QStringList, labels);
        const ChartDrawing d = ComputeChart(days(3, low, high), ChartType::Bar, 9650, 5500);
        QCOMPARE(d.bottom, bottom);
        QCOMPARE(d.top, top);
        QStringList prices;
        for (const ChartPrimitive& t : ofKind(d, ChartPrimitive::Text))
            if (t.x1 == d.plotW)
                prices << t.text;
        QCOMPARE(prices, labels);
        QCOMPARE(ofKind(d, ChartPrimitive::Line, ChartGridColour).size(),
                 int(top - bottom)); // all but the bottom
    }

    void dateLabelsEvery25()
    {
        const QList<ChartRecord> records = days(60, 10, 11);
        const ChartDrawing d = ComputeChart(records, ChartType::Line, 9650, 5500);
        QList<ChartPrimitive> dates;
        for (const ChartPrimitive& t : ofKind(d, ChartPrimitive::Text))
            if (t.y1 == d.plotH && t.x1 != d.plotW) // below the plot, not the bottom price
                dates << t;
        QCOMPARE(dates.size(), 4);
        QCOMPARE(dates[0].text, QStringLiteral("1/1/24"));
        QCOMPARE(dates[0].x1, 10.0);
        QCOMPARE(dates[1].text, FormatDateNumber(records[24].date, "d/M/yy"));
        QCOMPARE(dates[1].x1, 10 + 24 * d.xStep); // under record 24
        QCOMPARE(dates[2].x1, 10 + 49 * d.xStep);
        QCOMPARE(dates[3].text, FormatLocaleDate(records.last().date));
        QCOMPARE(dates[3].x1, 10 + 60 * d.xStep - 700);
    }

    void candles()
    {
        QList<ChartRecord> r{{20240102, 11, 12, 9, 11, 1},
                             {20240103, 11, 12, 9, 10, 1},
                             {20240104, 10, 12, 9, 11.5, 1}};
        const ChartDrawing d = ComputeChart(r, ChartType::Candle, 9650, 5500);
        const QList<ChartPrimitive> outlined = ofKind(d, ChartPrimitive::Rect);
        const QList<ChartPrimitive> filled = ofKind(d, ChartPrimitive::FilledRect);
        QCOMPARE(outlined.size(), 2);
        QCOMPARE(filled.size(), 1);               // open above close
        QCOMPARE(outlined[0].y1, outlined[0].y2); // open = close: a body of no height
        QCOMPARE(outlined[0].x2 - outlined[0].x1, 30.0);
        QCOMPARE(ofKind(d, ChartPrimitive::Line, ChartEraserColour).size(), 3);
        QVERIFY(ComputeChart({}, ChartType::Candle, 9650, 5500).primitives.isEmpty());
        QCOMPARE(ChartPrice(12.345678), 12.35);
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
                w.AddRecord(DateToDateNumber(d), 0, 10, 11 + i % 7, 9, 10.5, 5e9, 0);
            w.CloseFolder();
        }
        frmChart chart(dir, " BIG ");
        chart.resize(800, 500);
        chart.show();
        QVERIFY(chart.load());
        QCOMPARE(chart.records().size(), 40000);
        QCOMPARE(chart.records().last().volume, 5e9);
        QCOMPARE(chart.records().last().date, DateToDateNumber(QDate(1900, 1, 1).addDays(39999)));
        const int lineCount = ofKind(chart.surface()->drawing(), ChartPrimitive::Line).size();

        QDir(dir).removeRecursively(); // the store is not read again
        QTest::mouseClick(child<QRadioButton>(&chart, "Option3"), Qt::LeftButton);
        QVERIFY(!ofKind(chart.surface()->drawing(), ChartPrimitive::Rect).isEmpty() ||
                !ofKind(chart.surface()->drawing(), ChartPrimitive::FilledRect).isEmpty());
        QVERIFY(ofKind(chart.surface()->drawing(), ChartPrimitive::Line).size() != lineCount);
        QCOMPARE(chart.surface()->objectName(), QStringLiteral("picChart"));

        frmChart missing(dir, "BIG");
        QVERIFY(!missing.load());
        QVERIFY(missing.records().isEmpty());
    }
};

QTEST_MAIN(TestChart)
#include "tst_chart.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// What users wait for in the viewer: a full security opening in the datasheet, a chart redraw.
#include "common/LocaleDates.h"
#include "store/MetaStockWriter.h"
#include "viewer/ChartGeometry.h"
#include "viewer/ChartWindow.h"
#include "viewer/DatasheetModel.h"
#include "viewer/DatasheetWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString makeSecurity(const QTemporaryDir& dir, int rows)
{
    const QString path = dir.filePath(QStringLiteral("s%1").arg(rows));
    ms::MetaStockWriter w;
    w.CreateFolder(path.toStdString());
    w.OpenFolder(path.toStdString());
    w.CreateSecurity("FULL", "Full security", 1);
    QDate d(1900, 1, 1);
    for (int i = 0; i < rows; ++i, d = d.addDays(1)) {
        const double p = 100 + (i % 97) * 0.37;
        w.AddRecord(dateToDateNumber(d), 0, p, p + 1.5, p - 1.25, p + 0.5, 100000 + i, 0);
    }
    w.CloseFolder();
    return path;
}

QTemporaryDir& folders()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

static void DatasheetOpen_65534Rows(benchmark::State& state)
{
    static const QString path = makeSecurity(folders(), 65534);
    for (auto _ : state) {
        DatasheetWindow view(path, QStringLiteral("Full security"), QStringLiteral("FULL"));
        view.show();
        const bool ok = view.load();
        QApplication::processEvents(); // the last row laid out and painted
        benchmark::DoNotOptimize(ok);
        if (view.model()->rowCount() != 65534)
            state.SkipWithError("not every row was shown");
    }
}
BENCHMARK(DatasheetOpen_65534Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

// Compute and paint with everything on: the volume pane, the pointer's cross, and the share of
// the records that a zoom shows (1 = all, 16 = a sixteenth).
static void ChartRedraw_32767Records(benchmark::State& state)
{
    QList<ChartRecord> records;
    QDate d(1900, 1, 1);
    for (int i = 0; i < 32767; ++i, d = d.addDays(1)) {
        const double p = 100 + (i % 97) * 0.37;
        records.append({dateToDateNumber(d), p, p + 1.5, p - 1.25, p + 0.5, 1000.0 + i % 113});
    }
    const ChartType type = ChartType(state.range(0));
    ChartOptions options;
    options.volumePane = true;
    options.count = records.size() / state.range(1);
    options.first = (records.size() - options.count) / 2;
    ChartSurface surface;
    surface.resize(1200, 700);
    surface.setCross(
        ChartCross{QPoint(600, 300), QStringLiteral("100.00"), QStringLiteral("1/2/2024")});
    const ChartTextMetrics text(surface.font());
    options.text = &text;
    QImage image(surface.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        surface.setDrawing(computeChart(records, type, 1200 * 15.0, 700 * 15.0, options));
        surface.render(&image);
    }
}
BENCHMARK(ChartRedraw_32767Records)
    ->ArgsProduct({{int(ChartType::Line), int(ChartType::Bar), int(ChartType::Candle)}, {1, 16}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

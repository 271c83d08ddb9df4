// SPDX-License-Identifier: GPL-3.0-or-later
// Costs paid when windows open: formatting the dates of a folder listing, and opening the symbol
// database to list every known security (the lookup window does this each time it opens).
#include "common/LocaleDates.h"
#include "symboldb/SymbolDatabase.h"
#include "symboldb/SymbolSeed.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void FormatLocaleDate_2000Securities(benchmark::State& state)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (auto _ : state) {
        for (int i = 0; i < 2000; ++i) {
            QString s =
                formatLocaleDate(19900101 + (i % 28) + ((i / 28) % 12) * 100 + (i % 30) * 10000);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(FormatLocaleDate_2000Securities);

static void SymbolDatabase_OpenAndListAll(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("symbols.mdb"));
    createSymbolDatabaseIfMissing(path, QStringLiteral("806PLOVER270"));
    for (auto _ : state) {
        SymbolDatabase db(path, QStringLiteral("806PLOVER270"));
        auto rows = db.allSymbolsByExchange();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(SymbolDatabase_OpenAndListAll)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

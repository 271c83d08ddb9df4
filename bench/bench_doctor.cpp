// SPDX-License-Identifier: GPL-3.0-or-later
// The data checks of a whole folder (check --data): a folder of 6,000 securities of 20 days
// each, and the real asx folder read where it lies.
#include "doctor/FolderDataCheck.h"
#include "support/DoctorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kAsx = QStringLiteral("/work/shared/msdata/asx");

void run(benchmark::State& state, const QString& dir)
{
    for (auto _ : state) {
        const FolderDataCheck check = FolderDataCheck::run(dir);
        benchmark::DoNotOptimize(check.findings.size());
        state.counters["securities"] = check.checked;
        state.counters["findings"] = double(check.findings.size());
    }
}

void CheckData_6000Securities20Days(benchmark::State& state)
{
    static QTemporaryDir dir;
    static const bool made = [] {
        writeQuietFolder(dir.path(), 6000, 20);
        return true;
    }();
    benchmark::DoNotOptimize(made);
    run(state, dir.path());
}
BENCHMARK(CheckData_6000Securities20Days)->Unit(benchmark::kMillisecond);

void CheckData_Asx(benchmark::State& state)
{
    if (!QDir(kAsx).exists()) {
        state.SkipWithError("no asx folder here");
        return;
    }
    run(state, kAsx);
}
BENCHMARK(CheckData_Asx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

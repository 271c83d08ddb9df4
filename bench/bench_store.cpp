// SPDX-License-Identifier: GPL-3.0-or-later
// Store costs users wait for: opening a full security, listing a big folder, saving a download.
#include "store/DataFile.h"
#include "store/FileIo.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path tempFolder(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / ("tarnwick-bench-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Consecutive valid dates from 1900-01-01 on.
std::vector<std::int32_t> days(int count)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<std::int32_t> out;
    int y = 1900, m = 1, d = 1;
    for (int i = 0; i < count; ++i) {
        out.push_back(y * 10000 + m * 100 + d);
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (++d > lengths[m - 1] + (m == 2 && leap)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    return out;
}

const std::vector<std::int32_t>& allDays()
{
    static const std::vector<std::int32_t> d = days(70000);
    return d;
}

void fill(ms::MetaStockWriter& w, int from, int count)
{
    for (int i = 0; i < count; ++i) {
        const double p = 100 + (i % 50) * 0.25;
        w.AddRecord(allDays()[std::size_t(from + i)], 0, p, p + 1, p - 1, p + 0.5, 1000 + i, 0);
    }
}

const fs::path& fullSecurity()
{
    static const fs::path dir = [] {
        const fs::path d = tempFolder("full");
        ms::MetaStockWriter w;
        w.CreateFolder(d.string());
        w.OpenFolder(d.string());
        w.CreateSecurity("FULL", "Full security", 1);
        fill(w, 0, int(ms::MaxRecordsPerFile));
        w.CloseFolder();
        return d;
    }();
    return dir;
}

} // namespace

static void ReadBytes_65534Rows(benchmark::State& state)
{
    const fs::path file = fullSecurity() / "F1.DAT";
    for (auto _ : state)
        benchmark::DoNotOptimize(ms::readFile(file, 1 << 22));
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(file)));
}
BENCHMARK(ReadBytes_65534Rows)->Unit(benchmark::kMicrosecond);

static void DecodeSecurity_65534Rows(benchmark::State& state)
{
    const fs::path file = fullSecurity() / "F1.DAT";
    for (auto _ : state)
        benchmark::DoNotOptimize(ms::readDataFile(file, 7, 0x7F));
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(file)));
}
BENCHMARK(DecodeSecurity_65534Rows)->Unit(benchmark::kMicrosecond);

static void ReaderOpenAndWalk_65534Rows(benchmark::State& state)
{
    const std::string dir = fullSecurity().string();
    for (auto _ : state) {
        ms::MetaStockReader r;
        r.OpenDirectory(dir);
        r.OpenSecurityBySymbol("FULL");
        double sum = 0;
        while (r.MoreRecords() > 0) {
            r.NextRecord();
            sum += r.RecordClose() + r.RecordVolume();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ReaderOpenAndWalk_65534Rows)->Unit(benchmark::kMillisecond);

static void ListFolder_2000Securities(benchmark::State& state)
{
    static const fs::path dir = [] {
        const fs::path d = tempFolder("list");
        ms::MetaStockWriter w;
        w.CreateFolder(d.string());
        w.OpenFolder(d.string());
        for (int i = 0; i < 2000; ++i) {
            w.CreateSecurity("S" + std::to_string(i), "Security " + std::to_string(i), 1);
            w.CloseSecurity();
        }
        return d;
    }();
    for (auto _ : state) {
        ms::MetaStockReader r;
        r.OpenDirectory(dir.string());
        int n = 0;
        while (r.MoreSecurities() > 0) {
            r.NextSecurity();
            n += int(r.SecurityName().size()) + r.SecurityLastDate();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(ListFolder_2000Securities)->Unit(benchmark::kMillisecond);

static void Append250RowsAndSave_7500Rows(benchmark::State& state)
{
    const fs::path dir = tempFolder("append");
    {
        ms::MetaStockWriter w;
        w.CreateFolder(dir.string());
        w.OpenFolder(dir.string());
        w.CreateSecurity("DAILY", "Daily security", 1);
        fill(w, 0, 7500);
        w.CloseFolder();
    }
    const fs::path master = dir / "MASTER", emaster = dir / "EMASTER", data = dir / "F1.DAT";
    const ms::Bytes m = ms::readFile(master, 1 << 20), e = ms::readFile(emaster, 1 << 20),
                    d = ms::readFile(data, 1 << 22);
    for (auto _ : state) {
        state.PauseTiming();
        ms::replaceFiles({{data, d}, {master, m}, {emaster, e}}); // back to 7,500 rows
        state.ResumeTiming();
        ms::MetaStockWriter w;
        w.OpenFolder(dir.string());
        w.OpenSecurityBySymbol("DAILY");
        fill(w, 7500, 250);
        w.SaveSecurity();
        w.CloseFolder();
    }
}
BENCHMARK(Append250RowsAndSave_7500Rows)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

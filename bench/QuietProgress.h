// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "download/DownloadEngine.h"

#include <QList>
#include <QString>

#include <ctime>

// A download run that shows nothing: the benchmarks time the engine alone.
struct QuietProgress : DownloadProgress
{
    void securityStarting(int, int, const QString&, int, int, int) override {}
    void downloading(const QString&) override {}
    void records(int, int) override {}
    void caption(const QString&) override {}
    void status(const QString&) override {}
    bool cancelRequested() override { return false; }
};

// The positive numbers among a benchmark's arguments; options meant for other benchmarks
// (--benchmark_min_time=...) are ignored.
inline QList<int> numberArguments(int argc, char* argv[])
{
    QList<int> numbers;
    for (int i = 1; i < argc; ++i)
        if (const int v = QString::fromLatin1(argv[i]).toInt(); v > 0)
            numbers << v;
    return numbers;
}

// The processor time the process has used so far, in milliseconds (all its threads).
inline double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

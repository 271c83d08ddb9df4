// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "download/DownloadEngine.h"
#include "download/DownloadSelection.h"

#include <QStringList>

#include <algorithm>

// A download as the download window hands it to the engine: the settings' run with the window's
// choices (items, current quote, correction) from `choices`, the test's own source overrides and,
// above 0, its threads.
inline RunResult runAsTheWindow(DownloadProgress& progress, const DownloadRun& choices,
                                const QuoteSourceOptions& sources, int threads = 0)
{
    DownloadRun run = DownloadRun::fromSettings();
    run.items = choices.items;
    run.currentQuote = choices.currentQuote;
    run.correction = choices.correction;
    run.correctFrom = choices.correction ? choices.correctFrom : QDate();
    run.services = run.services.with(sources);
    if (threads > 0)
        run.threads = std::clamp(threads, 1, 5);
    DownloadEngine engine(progress);
    return engine.run(run);
}

// The results window's rows as "SYMBOL=Result".
inline QStringList resultTexts(const RunResult& result)
{
    QStringList out;
    for (const DownloadResult& r : resultRows(result))
        out << r.symbol + "=" + r.result;
    return out;
}

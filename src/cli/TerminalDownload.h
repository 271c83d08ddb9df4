// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/QuoteSourceOptions.h"

#include <QDate>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace cli {

struct DownloadOptions
{
    QStringList folders;
    bool currentQuote = false;
    QDate correctFrom;          // invalid: no correction
    QuoteSourceOptions sources; // the sources asked in turn and their addresses, over the settings
    int threads = 0;            // requests in flight; 0: the settings window's "Threads"
    bool quiet = false;         // only failures and the summary
    QString logFile;            // appended to when given
    QStringList symbols;        // only these securities when given
    bool dryRun = false;        // what would be fetched; no request, no write
    std::optional<bool> adjustForSplits; // empty: the setting Download/AdjustForSplits
    QStringList notes; // start-up notes for the log (a settings file made private)
};

// Exit codes of the download (the help and the README list them).
enum DownloadExit
{
    ExitOk = 0,
    ExitOther = 1,
    ExitUsage = 2,
    ExitSomeFailed = 3,
    ExitNothingFetched = 4,
    ExitFolderProblem = 5,
    ExitFindings = 6, // check --data found suspect prices
    ExitInterrupted = 130,
};

// Brings every security of the folders up to date, as the download window would with all of
// them ticked: one "SYMBOL<TAB>result[<TAB>reason]" line each, then the summary; one line on
// `err` per reason that kept securities from being downloaded. SIGINT and SIGTERM end the run
// after the security in hand (which is finished or left untouched).
int download(const DownloadOptions& options, QTextStream& out, QTextStream& err);

} // namespace cli

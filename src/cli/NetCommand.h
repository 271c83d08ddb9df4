// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one door between tarnwick-cli and its network module (tarnwick-cli-net.so), which holds
// the commands that need QtNetwork or SQLCipher (download, history, quote, folders): the other
// commands start without those libraries and the dozen behind them. The program checks the
// command line and hands the module the parsed command as values.
//
// The store and the common code live once, in the program, which exports them; the module
// carries only the rest and binds to the program's copy when loaded. A second copy would have
// its own lock wait and its own TARNWICK_TEST_FAULT / TARNWICK_STORE_STATS counters and report.
#include "DownloadCommand.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace cli {

struct NetCommand
{
    QString name;          // download, history, quote or folders
    QStringList arguments; // the positional arguments (folders: add|remove DIR...)
    QString source;        // as checked by the program: "chart,tiingo", "classic", "" (setting)
    QString historyUrl;    // history, quote: the addresses given ("" the settings)
    QString quoteUrl;
    QString chartUrl;
    QString tiingoUrl;
    QDate from, to;           // history
    bool events = false;      // history --events
    DownloadOptions download; // download (folders empty: the remembered ones)
};

} // namespace cli

// The module's entry point. `version` is the program's TARNWICK_VERSION: a module of another
// build refuses to run (exit 1) rather than bind to a program it was not built with.
extern "C" {
using TarnwickCliNetRun = int (*)(const char* version, const cli::NetCommand& command,
                                  QTextStream& out, QTextStream& err);
int tarnwick_cli_net_run(const char* version, const cli::NetCommand& command, QTextStream& out,
                         QTextStream& err);
}

#define TARNWICK_CLI_NET_ENTRY "tarnwick_cli_net_run"

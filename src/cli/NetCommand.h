#pragma once

// The one door between tarnwick-cli and its network module (tarnwick-cli-net.so).
//
// The commands that reach a quote service or the symbol database (download, history, quote,
// folders) live in a module that tarnwick-cli loads only when one of them runs, so that list,
// dump, check, import, export-csv and import-csv start without QtNetwork, SQLCipher and the
// libraries behind them (OpenSSL, Kerberos, brotli, libproxy...). The program parses and checks
// the command line as before and hands the module the parsed command as values; the module runs
// it and returns the exit code.
//
// The store and the common code (settings, paths, clock, the folder lock's wait, the store's
// fault and statistics counters) live once, in the program, which exports them (ENABLE_EXPORTS);
// the module links only what the program does not have (download, quotes, symboldb, the
// resources) and binds the rest to the program's copy when it is loaded. A second copy in the
// module would have its own lock wait and its own TARNWICK_TEST_FAULT / TARNWICK_STORE_STATS
// counters (a second report at exit).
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

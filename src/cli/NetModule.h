// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one door between tarnwick-cli and its network module (tarnwick-cli-net.so), which does the
// work of the commands that need QtNetwork or SQLCipher (the commands with the InNetModule
// trait): the other commands start without those libraries and the dozen behind them. The
// program checks the command line; the module is handed the checked command as values.
//
// The store and the common code live once, in the program, which exports them; the module
// carries only the rest and binds to the program's copy when loaded. A second copy would have
// its own lock wait and its own TARNWICK_TEST_FAULT / TARNWICK_STORE_STATS counters and report.
#include "TerminalDownload.h"

#include "quotes/QuoteSourceOptions.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace cli {

// What the module does for the commands. Each returns the command's exit code. The quote
// service a command asks, and where, come as the program checked them (readSources).
class NetModule
{
public:
    virtual int history(const QString& symbol, const QDate& from, const QDate& to,
                        const QuoteSourceOptions& sources, bool events, QTextStream& out,
                        QTextStream& err) const = 0;
    virtual int quote(const QString& symbol, const QuoteSourceOptions& sources, QTextStream& out,
                      QTextStream& err) const = 0;
    virtual int listFolders(QTextStream& out, QTextStream& err) const = 0;
    virtual int addFolders(const QStringList& folders, QTextStream& out,
                           QTextStream& err) const = 0;
    virtual int removeFolders(const QStringList& folders, QTextStream& out,
                              QTextStream& err) const = 0;
    virtual int rememberedFolders(QStringList& folders, QTextStream& err) const = 0;
    virtual int download(const DownloadOptions& options, QTextStream& out,
                         QTextStream& err) const = 0;
    virtual int search(const QString& text, bool online, QTextStream& out,
                       QTextStream& err) const = 0;
    virtual int createFromList(const QString& dir, const QString& listText, qint32 firstDate,
                               bool online, QTextStream& out, QTextStream& err) const = 0;

protected:
    ~NetModule() = default;
};

// Where tarnwick-cli looks for its network module, in turn: beside the program (the build
// tree's bin/) and <bindir>/../lib/tarnwick/ (installed: /usr/lib/tarnwick/).
QStringList netModuleCandidates();

// Loads the module for `command`. When the module is missing, cannot be loaded or is of another
// build, says so on `err` (the file and the loader's reason) and returns nullptr.
const NetModule* loadNetModule(const QString& command, QTextStream& err);

} // namespace cli

// The module's entry point. `version` is the program's TARNWICK_VERSION: a module of another
// build says so on `err` and returns nullptr rather than bind to a program it was not built with.
extern "C" {
using TarnwickCliNetModule = const cli::NetModule* (*)(const char* version, QTextStream& err);
const cli::NetModule* tarnwick_cli_net_module(const char* version, QTextStream& err);
}

#define TARNWICK_CLI_NET_ENTRY "tarnwick_cli_net_module"

// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli-net.so: the commands of tarnwick-cli that need QtNetwork or the symbol database
// (SQLCipher). tarnwick-cli loads it for them only (NetCommand.h).
//
// Process state needs no setting up here: the store's lock wait (set by the program from
// Store/LockWaitSeconds), the clock, the settings and the paths are the program's own, bound
// to it when the module is loaded; the symbol seed list (":/seed/symbols.csv") is registered
// by the module's resources, which only the module carries.
#include "DownloadCommand.h"
#include "FolderCommands.h"
#include "NetCommand.h"
#include "QuoteCommands.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int tarnwick_cli_net_run(const char* version,
                                                                           const cli::NetCommand& c,
                                                                           QTextStream& out,
                                                                           QTextStream& err)
{
    if (!version || std::strcmp(version, TARNWICK_VERSION) != 0) {
        err << "tarnwick-cli: the network module is version " << TARNWICK_VERSION
            << ", the program " << (version ? version : "unknown") << '\n';
        return cli::ExitOther;
    }
    const QStringList& pos = c.arguments;
    if (c.name == u"history")
        return cli::history(pos.value(0), c.from, c.to, c.historyUrl, out, err, c.source,
                            c.chartUrl, c.events, c.tiingoUrl);
    if (c.name == u"quote")
        return cli::quote(pos.value(0), c.quoteUrl, out, err, c.source, c.chartUrl);
    if (c.name == u"folders") {
        if (pos.isEmpty())
            return cli::listFolders(out, err);
        return pos[0] == u"add" ? cli::addFolders(pos.mid(1), out, err)
                                : cli::removeFolders(pos.mid(1), out, err);
    }
    if (c.name == u"download") {
        cli::DownloadOptions options = c.download;
        if (options.folders.isEmpty())
            if (const int code = cli::rememberedFolders(options.folders, err); code != 0)
                return code;
        return cli::download(options, out, err);
    }
    err << "tarnwick-cli: the network module has no command '" << c.name << "'\n";
    return cli::ExitOther;
}

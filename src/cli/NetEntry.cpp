// SPDX-License-Identifier: GPL-3.0-or-later
// tarnwick-cli-net.so: the work of tarnwick-cli's commands that need QtNetwork or the symbol
// database (SQLCipher). tarnwick-cli loads it for them only (NetModule.h).
//
// Process state needs no setting up here: the store's lock wait (set by the program from
// Store/LockWaitSeconds), the clock, the settings and the paths are the program's own, bound
// to it when the module is loaded; the symbol seed list (":/seed/symbols.csv") is registered
// by the module's resources, which only the module carries.
#include "FolderCommands.h"
#include "NetModule.h"
#include "QuoteCommands.h"
#include "SymbolCommands.h"
#include "TerminalDownload.h"

#include <cstring>

namespace {

class ModuleWork final : public cli::NetModule
{
public:
    int history(const QString& symbol, const QDate& from, const QDate& to,
                const QuoteSourceOptions& sources, bool events, QTextStream& out,
                QTextStream& err) const override
    {
        return cli::history(symbol, from, to, sources, events, out, err);
    }
    int quote(const QString& symbol, const QuoteSourceOptions& sources, QTextStream& out,
              QTextStream& err) const override
    {
        return cli::quote(symbol, sources, out, err);
    }
    int listFolders(QTextStream& out, QTextStream& err) const override
    {
        return cli::listFolders(out, err);
    }
    int addFolders(const QStringList& folders, QTextStream& out, QTextStream& err) const override
    {
        return cli::addFolders(folders, out, err);
    }
    int removeFolders(const QStringList& folders, QTextStream& out, QTextStream& err) const override
    {
        return cli::removeFolders(folders, out, err);
    }
    int rememberedFolders(QStringList& folders, QTextStream& err) const override
    {
        return cli::rememberedFolders(folders, err);
    }
    int download(const cli::DownloadOptions& options, QTextStream& out,
                 QTextStream& err) const override
    {
        return cli::download(options, out, err);
    }
    int search(const QString& text, bool online, QTextStream& out, QTextStream& err) const override
    {
        return cli::search(text, online, out, err);
    }
    int createFromList(const QString& dir, const QString& listText, qint32 firstDate, bool online,
                       QTextStream& out, QTextStream& err) const override
    {
        return cli::createFromList(dir, listText, firstDate, online, out, err);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) const cli::NetModule*
tarnwick_cli_net_module(const char* version, QTextStream& err)
{
    if (!version || std::strcmp(version, TARNWICK_VERSION) != 0) {
        err << "tarnwick-cli: the network module is version " << TARNWICK_VERSION
            << ", the program " << (version ? version : "unknown") << '\n';
        return nullptr;
    }
    static const ModuleWork work;
    return &work;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FoldersCommand.h"

#include "NetModule.h"

namespace cli {

FoldersCommand::FoldersCommand()
    : Command(QStringLiteral("folders"), QStringLiteral("[add|remove DIR...]"),
              QStringLiteral("The folders the Downloader remembers, one a line, which a download "
                             "without DIR updates;\n"
                             "'add' remembers MetaStock folders (as absolute paths), 'remove' "
                             "forgets them."),
              0, -1, {}, InNetModule)
{
}

int FoldersCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    const QStringList& pos = line.arguments;
    if (!pos.isEmpty() && pos[0] != u"add" && pos[0] != u"remove")
        return usageError(err, QStringLiteral("expects add or remove, not '%1'").arg(pos[0]));
    if (!pos.isEmpty() && pos.size() < 2)
        return usageError(err, QStringLiteral("%1 expects DIR...").arg(pos[0]));
    const NetModule* net = netModule(err);
    if (!net)
        return ExitOther;
    if (pos.isEmpty())
        return net->listFolders(out, err);
    return pos[0] == u"add" ? net->addFolders(pos.mid(1), out, err)
                            : net->removeFolders(pos.mid(1), out, err);
}

} // namespace cli

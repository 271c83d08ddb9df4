// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckCommand.h"

#include "StoreCommands.h"

namespace cli {

CheckCommand::CheckCommand()
    : Command(QStringLiteral("check"), QStringLiteral("DIR"),
              QStringLiteral("The damage the store finds in a folder, one line each, and the "
                             "securities it keeps\n"
                             "from being written; exit 0 when clean, 1 when damaged, 5 when DIR "
                             "holds no MetaStock index."),
              1, 1, {}, ReadOnly)
{
}

int CheckCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    return check(line.arguments[0], out, err);
}

} // namespace cli

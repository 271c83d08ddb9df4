// SPDX-License-Identifier: GPL-3.0-or-later
#include "DumpCommand.h"

#include "StoreCommands.h"

namespace cli {

DumpCommand::DumpCommand()
    : Command(QStringLiteral("dump"), QStringLiteral("DIR SYMBOL|DATAFILE"),
              QStringLiteral("The records of one security as CSV: "
                             "date,time,open,high,low,close,volume,openint."),
              2, 2, {}, ReadOnly)
{
}

int DumpCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    return dump(line.arguments[0], line.arguments[1], out, err);
}

} // namespace cli

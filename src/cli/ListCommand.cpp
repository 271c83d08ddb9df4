// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListCommand.h"

#include "StoreCommands.h"

namespace cli {

ListCommand::ListCommand()
    : Command(QStringLiteral("list"), QStringLiteral("DIR"),
              QStringLiteral("One CSV line per security of a MetaStock folder: symbol, name, "
                             "periodicity, first date,\n"
                             "last date, file name, field count, record count."),
              1, 1, {}, ReadOnly)
{
}

int ListCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    return list(line.arguments[0], out, err);
}

} // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportCommand.h"

#include "StoreCommands.h"

#include "store/Codec.h"

#include <cstdio>

namespace cli {

ImportCommand::ImportCommand()
    : Command(QStringLiteral("import"), QStringLiteral("DIR SYMBOL NAME"),
              QStringLiteral("Adds or replaces records read as CSV on standard input "
                             "(Date,Open,High,Low,Close,Volume\n"
                             "[,OpenInterest], dates yyyy-mm-dd from %1), creating the "
                             "security and the folder\n"
                             "when missing; an input without rows is refused ('create' makes an "
                             "empty security).")
                  .arg(QLatin1String(ms::StorableDates)),
              3, 3)
{
}

int ImportCommand::run(const CommandLine& line, QTextStream&, QTextStream& err) const
{
    QTextStream in(stdin);
    return import(line.arguments[0], line.arguments[1], line.arguments[2], in, err);
}

} // namespace cli

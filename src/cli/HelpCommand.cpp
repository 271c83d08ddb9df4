// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpCommand.h"

#include "Commands.h"

namespace cli {

HelpCommand::HelpCommand()
    : Command(QStringLiteral("help"), QStringLiteral("[COMMAND]"),
              QStringLiteral("This text, or a command's."), 0, 1, {}, HelpOnly)
{
}

int HelpCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    if (line.arguments.isEmpty()) {
        out << Commands::toolHelp();
        return 0;
    }
    const Command* about = Commands::find(line.arguments[0]);
    if (!about)
        return usageError(err, QStringLiteral("unknown command '%1'").arg(line.arguments[0]));
    out << about->helpText();
    return 0;
}

} // namespace cli

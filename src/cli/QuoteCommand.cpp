// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteCommand.h"

#include "NetModule.h"
#include "SourceOptions.h"

namespace cli {

QuoteCommand::QuoteCommand()
    : Command(QStringLiteral("quote"), QStringLiteral("SYMBOL"),
              QStringLiteral("The current quote of a symbol as name=value lines; exit 1 when the "
                             "service has no current price for it."),
              1, 1, sourceOptions(SourceUse::Quote), InNetModule)
{
}

int QuoteCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    QuoteSourceOptions sources;
    if (const QString problem = readSources(line.parser, SourceUse::Quote, sources);
        !problem.isEmpty())
        return usageError(err, problem);
    const NetModule* net = netModule(err);
    if (!net)
        return ExitOther;
    return net->quote(line.arguments[0], sources, out, err);
}

} // namespace cli

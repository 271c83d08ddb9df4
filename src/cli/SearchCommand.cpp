// SPDX-License-Identifier: GPL-3.0-or-later
#include "SearchCommand.h"

#include "NetModule.h"

namespace cli {

SearchCommand::SearchCommand()
    : Command(QStringLiteral("search"), QStringLiteral("TEXT"),
              QStringLiteral("Securities whose symbol or a word of whose name starts with TEXT, "
                             "one a line: symbol,\n"
                             "name, exchange, type and where it was found (local, chart, "
                             "tiingo), tab-separated.\n"
                             "The local symbol data comes first, then the chart service's search "
                             "and, with the\n"
                             "setting Services/TiingoToken, Tiingo's; a symbol found twice is "
                             "listed once. Exit 1\n"
                             "when nothing was found."),
              1, 1,
              {QCommandLineOption(QStringLiteral("offline"),
                                  QStringLiteral("Searches the local symbol data only."))},
              InNetModule)
{
}

int SearchCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    if (line.arguments[0].trimmed().isEmpty())
        return usageError(err, QStringLiteral("TEXT is empty"));
    const NetModule* net = netModule(err);
    if (!net)
        return ExitOther;
    return net->search(line.arguments[0], !line.parser.isSet(QStringLiteral("offline")), out, err);
}

} // namespace cli

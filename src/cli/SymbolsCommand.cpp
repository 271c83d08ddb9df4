// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolsCommand.h"

#include "NetModule.h"

namespace cli {

SymbolsCommand::SymbolsCommand()
    : Command(QStringLiteral("symbols"), QStringLiteral("import FILE | list"),
              QStringLiteral("The symbol catalogue. 'import' reads an exchange's directory of "
                             "listed securities (NASDAQ\n"
                             "Trader's nasdaqlisted.txt or otherlisted.txt, the ASX "
                             "listed-companies CSV, Xetra's\n"
                             "all-tradable-instruments CSV, Euronext's stock list) into the "
                             "symbol database; what\n"
                             "that directory listed before and lists no more is marked "
                             "delisted. 'list' prints the\n"
                             "catalogue, one security a line: symbol, name, exchange, market, "
                             "type, currency, ISIN,\n"
                             "the directory's own symbol, the directory and the day it was "
                             "delisted, separated by tabs."),
              1, 2,
              {QCommandLineOption(QStringLiteral("exchange"),
                                  QStringLiteral("import: the exchange of every security of "
                                                 "FILE, and the part of the catalogue it "
                                                 "refreshes; list: that exchange only."),
                                  QStringLiteral("NAME"))},
              InNetModule)
{
}

int SymbolsCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    const QStringList& pos = line.arguments;
    if (pos[0] != u"import" && pos[0] != u"list")
        return usageError(err, QStringLiteral("expects import or list, not '%1'").arg(pos[0]));
    if (pos[0] == u"import" && pos.size() != 2)
        return usageError(err, QStringLiteral("import expects FILE"));
    if (pos[0] == u"list" && pos.size() != 1)
        return usageError(err, QStringLiteral("list expects no FILE"));
    const QString exchange = line.parser.value(QStringLiteral("exchange")).trimmed();
    if (line.parser.isSet(QStringLiteral("exchange")) && exchange.isEmpty())
        return usageError(err, QStringLiteral("--exchange expects a NAME"));
    const NetModule* net = netModule(err);
    if (!net)
        return ExitOther;
    return pos[0] == u"import" ? net->importSymbols(pos[1], exchange, out, err)
                               : net->listSymbols(exchange, out, err);
}

} // namespace cli

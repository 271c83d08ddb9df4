// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryCommand.h"

#include "NetModule.h"
#include "SourceOptions.h"

namespace cli {

HistoryCommand::HistoryCommand()
    : Command(QStringLiteral("history"), QStringLiteral("SYMBOL FROM TO"),
              QStringLiteral("The daily records a quote service gives for a symbol, dates "
                             "yyyy-mm-dd (FROM not after TO)."),
              3, 3,
              sourceOptions(SourceUse::History) << QCommandLineOption(
                  QStringLiteral("events"),
                  QStringLiteral("Also the splits and dividends of the answer "
                                 "(split,2024-06-10,10:1 and dividend,2024-05-10,0.13).")),
              InNetModule)
{
}

int HistoryCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    QuoteSourceOptions sources;
    if (const QString problem = readSources(line.parser, SourceUse::History, sources);
        !problem.isEmpty())
        return usageError(err, problem);
    const QStringList& pos = line.arguments;
    const QDate from = QDate::fromString(pos[1], Qt::ISODate);
    const QDate to = QDate::fromString(pos[2], Qt::ISODate);
    if (!from.isValid())
        return usageError(err, QStringLiteral("FROM is a date yyyy-mm-dd, not '%1'").arg(pos[1]));
    if (!to.isValid())
        return usageError(err, QStringLiteral("TO is a date yyyy-mm-dd, not '%1'").arg(pos[2]));
    if (from > to)
        return usageError(err, QStringLiteral("FROM %1 is after TO %2").arg(pos[1], pos[2]));
    const NetModule* net = netModule(err);
    if (!net)
        return ExitOther;
    return net->history(pos[0], from, to, sources, line.parser.isSet(QStringLiteral("events")), out,
                        err);
}

} // namespace cli

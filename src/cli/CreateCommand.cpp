// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateCommand.h"

#include "NetModule.h"
#include "StoreCommands.h"

#include "convert/CsvFields.h"
#include "store/Codec.h"

#include <QFile>

namespace cli {

CreateCommand::CreateCommand()
    : Command(QStringLiteral("create"), QStringLiteral("DIR SYMBOL NAME"),
              QStringLiteral("Creates an empty daily security, and the folder when missing; a "
                             "download fetches its\n"
                             "history from its first date."),
              1, 3,
              {QCommandLineOption(QStringLiteral("from"),
                                  QStringLiteral("Creates every security FILE lists (one symbol a "
                                                 "line, or a CSV with a Symbol\n"
                                                 "column and maybe a Name column; # starts a "
                                                 "comment; - reads standard input)\n"
                                                 "in one change, named from the list, the symbol "
                                                 "database or the online\n"
                                                 "search. Those already in DIR are skipped; those "
                                                 "not found are named and\n"
                                                 "not created (exit 3)."),
                                  QStringLiteral("FILE")),
               QCommandLineOption(QStringLiteral("offline"),
                                  QStringLiteral("With --from: names come from the list and the "
                                                 "symbol database only.")),
               QCommandLineOption(QStringLiteral("first-date"),
                                  QStringLiteral("The first date (yyyy-mm-dd, %1); without it a "
                                                 "download starts at the setting "
                                                 "Download/HistoryStart.")
                                      .arg(QLatin1String(ms::StorableDates)),
                                  QStringLiteral("DATE"))})
{
}

int CreateCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    qint32 first = 0;
    if (line.parser.isSet(QStringLiteral("first-date"))) {
        const QString text = line.parser.value(QStringLiteral("first-date"));
        first = csv::isoDate(text.toStdString());
        if (!first)
            return usageError(
                err, QStringLiteral("--first-date is a date yyyy-mm-dd, not '%1'").arg(text));
        if (!ms::isStorableDate(first))
            return usageError(err, QStringLiteral("--first-date %1 cannot be stored: MetaStock "
                                                  "files hold dates from %2")
                                       .arg(text, QLatin1String(ms::StorableDates)));
    }
    if (!line.parser.isSet(QStringLiteral("from"))) {
        if (line.arguments.size() < 3)
            return usageError(err, QStringLiteral("expects %1").arg(arguments()));
        return create(line.arguments[0], line.arguments[1], line.arguments[2], first, err);
    }
    if (line.arguments.size() > 1)
        return usageError(err, QStringLiteral("too many arguments ('%1'); with --from, expects DIR")
                                   .arg(line.arguments.mid(1).join(u' ')));
    const QString file = line.parser.value(QStringLiteral("from"));
    QFile in;
    if (file == u"-" ? !in.open(stdin, QIODevice::ReadOnly)
                     : (in.setFileName(file), !in.open(QIODevice::ReadOnly))) {
        err << "tarnwick-cli: " << file << ": cannot read the list (" << in.errorString() << ")\n";
        return ExitOther;
    }
    const QString text = QString::fromUtf8(in.readAll());
    // The symbol database and the online search are the network module's.
    const NetModule* net = loadNetModule(name(), err);
    if (!net)
        return ExitOther;
    return net->createFromList(line.arguments[0], text, first,
                               !line.parser.isSet(QStringLiteral("offline")), out, err);
}

} // namespace cli

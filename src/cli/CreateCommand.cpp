// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateCommand.h"

#include "StoreCommands.h"

#include "convert/CsvFields.h"
#include "store/Codec.h"

namespace cli {

CreateCommand::CreateCommand()
    : Command(QStringLiteral("create"), QStringLiteral("DIR SYMBOL NAME"),
              QStringLiteral("Creates an empty daily security, and the folder when missing; a "
                             "download fetches its\n"
                             "history from its first date."),
              3, 3,
              {QCommandLineOption(QStringLiteral("first-date"),
                                  QStringLiteral("The first date (yyyy-mm-dd, %1); without it a "
                                                 "download starts at the setting "
                                                 "Download/HistoryStart.")
                                      .arg(QLatin1String(ms::StorableDates)),
                                  QStringLiteral("DATE"))})
{
}

int CreateCommand::run(const CommandLine& line, QTextStream&, QTextStream& err) const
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
    return create(line.arguments[0], line.arguments[1], line.arguments[2], first, err);
}

} // namespace cli

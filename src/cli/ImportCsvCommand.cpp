// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportCsvCommand.h"

#include "FolderConversion.h"

#include "convert/FolderConverter.h"

namespace cli {

ImportCsvCommand::ImportCsvCommand()
    : Command(QStringLiteral("import-csv"), QStringLiteral("SRC DEST"),
              QStringLiteral("Makes a MetaStock security of every CSV file of a folder (columns "
                             "by the header's names,\n"
                             "else Date,Open,High,Low,Close,Volume[,OpenInterest])."),
              2, 2,
              {QCommandLineOption(QStringLiteral("close"),
                                  QStringLiteral("The column stored as the close: close (the "
                                                 "default) or adj (the header's Adj Close)."),
                                  QStringLiteral("close|adj"))})
{
}

int ImportCsvCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    FolderConverter converter;
    if (const QString close = line.parser.value(QStringLiteral("close"));
        !close.isEmpty() && close != u"close") {
        if (close != u"adj")
            return usageError(err, QStringLiteral("--close is close or adj, not '%1'").arg(close));
        converter.setCloseColumn(CloseColumn::AdjClose);
    }
    const QString source = line.arguments[0].trimmed();
    const QString destination = line.arguments[1].trimmed();
    return reportConversion(
        [&] { return converter.convertFolder(source, destination, QStringLiteral("CSV")); },
        QStringLiteral("imported"), out, err);
}

} // namespace cli

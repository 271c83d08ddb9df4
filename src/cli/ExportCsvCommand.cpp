// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportCsvCommand.h"

#include "FolderConversion.h"

namespace cli {

ExportCsvCommand::ExportCsvCommand()
    : Command(QStringLiteral("export-csv"), QStringLiteral("SRC DEST"),
              QStringLiteral("Writes every security of a MetaStock folder as a CSV file."), 2, 2,
              {}, ReadOnly)
{
}

int ExportCsvCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    const QString source = line.arguments[0].trimmed();
    const QString destination = line.arguments[1].trimmed();
    return reportConversion([&] { return exportFolderToCsv(source, destination); },
                            QStringLiteral("written"), out, err);
}

} // namespace cli

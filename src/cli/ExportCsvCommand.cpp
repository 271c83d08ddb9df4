// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportCsvCommand.h"

#include "FolderConversion.h"

#include "convert/ExportFormat.h"
#include "convert/FolderExport.h"

#include <memory>

namespace cli {

ExportCsvCommand::ExportCsvCommand()
    : Command(
          QStringLiteral("export-csv"), QStringLiteral("SRC DEST"),
          QStringLiteral("Writes every security of a MetaStock folder as a CSV file."), 2, 2,
          {QCommandLineOption(QStringLiteral("format"),
                              QStringLiteral("The files' format: %1 (the first is the default).")
                                  .arg(exportFormatNames().join(QStringLiteral(", "))),
                              QStringLiteral("name"))},
          ReadOnly)
{
}

int ExportCsvCommand::run(const CommandLine& line, QTextStream& out, QTextStream& err) const
{
    const QString asked = line.parser.value(QStringLiteral("format"));
    const QString formatName = asked.isEmpty() ? exportFormatNames().first() : asked;
    const std::unique_ptr<ExportFormat> format = makeExportFormat(formatName);
    if (!format)
        return usageError(err,
                          QStringLiteral("--format is one of %1, not '%2'")
                              .arg(exportFormatNames().join(QStringLiteral(", ")), formatName));
    const QString source = line.arguments[0].trimmed();
    const QString destination = line.arguments[1].trimmed();
    return reportConversion([&] { return exportFolder(source, destination, *format); },
                            QStringLiteral("written"), out, err);
}

} // namespace cli

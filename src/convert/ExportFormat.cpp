// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExportFormat.h"

#include "CsvFormat.h"
#include "MetaStockAsciiFormat.h"

QByteArray ExportFormat::text(const ExportedSecurity& security,
                              const std::vector<ms::Record>& rows) const
{
    QByteArray out = header();
    printer()->appendRows(out, security, rows);
    return out;
}

QStringList exportFormatNames()
{
    return {CsvFormat().name(), MetaStockAsciiFormat().name()};
}

std::unique_ptr<ExportFormat> makeExportFormat(const QString& name)
{
    if (name == CsvFormat().name())
        return std::make_unique<CsvFormat>();
    if (name == MetaStockAsciiFormat().name())
        return std::make_unique<MetaStockAsciiFormat>();
    return nullptr;
}

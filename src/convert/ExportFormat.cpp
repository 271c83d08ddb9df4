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

namespace {

using MakeFormat = std::unique_ptr<ExportFormat> (*)();

template <class Format> std::unique_ptr<ExportFormat> make()
{
    return std::make_unique<Format>();
}

// Every export format, the default first. A new format is its class and one entry here.
constexpr MakeFormat Formats[] = {make<CsvFormat>, make<MetaStockAsciiFormat>};

} // namespace

QStringList exportFormatNames()
{
    QStringList names;
    for (const MakeFormat makeFormat : Formats)
        names << makeFormat()->name();
    return names;
}

std::unique_ptr<ExportFormat> makeExportFormat(const QString& name)
{
    for (const MakeFormat makeFormat : Formats)
        if (std::unique_ptr<ExportFormat> format = makeFormat(); format->name() == name)
            return format;
    return nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "convert/FolderExport.h"

#include <QString>
#include <QTextStream>

#include <functional>

namespace cli {

// Runs a folder conversion (export-csv, import-csv) and reports it: each damaged and skipped
// security or file on `err`, the counts ("3 written") on `out`. 0 when nothing was damaged or
// skipped, else 1; 1 with the reason when the conversion could not run.
int reportConversion(const std::function<ConvertSummary()>& convert, const QString& verb,
                     QTextStream& out, QTextStream& err);

} // namespace cli

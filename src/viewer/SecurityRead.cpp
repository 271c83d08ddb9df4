// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecurityRead.h"

#include "store/MetaStockReader.h"
#include "ui/ProgressWindow.h"

int StartSecurityRead(ProgressWindow& progress, ms::MetaStockReader& reader, const QString& folder,
                      const QString& symbol)
{
    reader.OpenDirectory(folder.trimmed().toStdString());
    reader.OpenSecurityBySymbol(symbol.trimmed().toStdString());
    const int n = reader.RecordCount();
    progress.SetProgressRange(0, n);
    progress.SetProgressStep(1);
    progress.SetProgressCaption(QStringLiteral("Read Security data..."));
    progress.SetProgressMessage(QStringLiteral("Progress...."));
    return n;
}

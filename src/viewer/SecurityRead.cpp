// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecurityRead.h"

#include "store/MetaStockReader.h"
#include "ui/ProgressWindow.h"

int startSecurityRead(ProgressWindow& progress, ms::MetaStockReader& reader, const QString& folder,
                      const QString& symbol)
{
    reader.OpenDirectory(folder.trimmed().toStdString());
    reader.OpenSecurityBySymbol(symbol.trimmed().toStdString());
    const int n = reader.RecordCount();
    progress.setProgressRange(0, n);
    progress.setProgressStep(1);
    progress.setProgressCaption(QStringLiteral("Read Security data..."));
    progress.setProgressMessage(QStringLiteral("Progress...."));
    return n;
}

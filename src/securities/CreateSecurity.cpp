// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateSecurity.h"

#include "common/LocaleDates.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/MessageBox.h"

#include <QFileInfo>

void createEmptySecurity(ms::MetaStockWriter& writer, const QString& symbol, const QString& name,
                         int periodicity, const QDate& firstDate)
{
    const qint32 first = dateToDateNumber(firstDate);
    writer.CreateSecurity(symbol.toStdString(), name.toStdString(), periodicity);
    writer.AddRecord(first, 0, 0, 0, 0, 0, 0, 0);
    writer.DeleteRecord(std::to_string(first));
    writer.CloseSecurity();
}

bool ensureFolder(QWidget* parent, ms::MetaStockWriter& writer, const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (showMessage(parent, QStringLiteral("Directory Not Found.\nDo You Want Create It?"),
                    MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    writer.CreateFolder(folder.toStdString()); // a failure goes to the caller, who says why
    return true;
}

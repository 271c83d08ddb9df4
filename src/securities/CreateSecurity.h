// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

namespace ms {
class MetaStockWriter;
}

// A new, empty security with the given first date: created, a placeholder record of that date
// added and deleted again, closed. Store errors are left to the caller.
void createEmptySecurity(ms::MetaStockWriter& writer, const QString& symbol, const QString& name,
                         int periodicity, const QDate& firstDate);

// "Directory Not Found." / "Do You Want Create It?": true when the folder exists or the user
// agreed to create it and it was made. Store errors (the folder cannot be made) pass to the caller.
bool ensureFolder(class QWidget* parent, ms::MetaStockWriter& writer, const QString& folder);

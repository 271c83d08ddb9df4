#pragma once

#include <QDate>
#include <QString>

namespace ms {
class MetaStockWriter;
}

// A new, empty security with the given first date: created, a placeholder record of that date
// added and deleted again, closed. Store errors are left to the caller.
void CreateEmptySecurity(ms::MetaStockWriter& writer, const QString& symbol, const QString& name,
                         int periodicity, const QDate& firstDate);

// "Directory Not Found." / "Do You Want Create It?": true when the folder exists or the user
// agreed to create it (it then exists, unless the store could not make it).
bool EnsureFolder(class QWidget* parent, ms::MetaStockWriter& writer, const QString& folder);

// The create windows' start: the folder question, then the folder opened. Store errors are not
// reported (the next steps find nothing to act on); false when the user declined the folder.
bool OpenFolderForCreating(QWidget* parent, ms::MetaStockWriter& writer, const QString& folder);

// SecurityExists, with a failure counting as "not there yet".
bool SecurityPresent(ms::MetaStockWriter& writer, const QString& symbol);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowCopy.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QStringList>

QString rowCopyText(const QAbstractItemView* table)
{
    const QAbstractItemModel* model = table->model();
    if (!model || !table->selectionModel())
        return {};
    QString text;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!table->selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        QStringList cells;
        for (int column = 0; column < 6; ++column)
            cells << model->index(row, column).data(Qt::DisplayRole).toString();
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

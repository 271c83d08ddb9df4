// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAbstractItemView;

// The selected rows of a datasheet table in table order, whatever order they were selected in:
// "Date,Open,High,Low,Close,Volume" as shown, each line ending in CR LF.
QString rowCopyText(const QAbstractItemView* table);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextStream>

// The network module's work for `search` and `create --from`.
namespace cli {

// One line per match: symbol, name, exchange, type and where it was found, tab-separated; the
// local symbol data first, then the online services (`online` false: none). Why a service gave
// nothing is a note on `err`. 0 when something was found, 1 when nothing.
int search(const QString& text, bool online, QTextStream& out, QTextStream& err);

// Creates the securities a list names (SymbolList) in one change: those already in the folder
// are skipped, names come from the list, the local symbol data or the online search, and the
// symbols none of them knows are named and not created. 0 when all were there or created, 3 when
// some were not found, 1 (nothing created) when the folder cannot be written.
int createFromList(const QString& dir, const QString& listText, qint32 firstDate, bool online,
                   QTextStream& out, QTextStream& err);

} // namespace cli

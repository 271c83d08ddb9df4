// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/SymbolList.h"
#include "quotes/SymbolSearch.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Creating the securities of a user's list of symbols in one folder, in one all-or-nothing
// commit: what the command line's `create --from` and File > Create From List... both do.
namespace ListCreation {

struct Result
{
    SymbolListPlan plan; // what was created, skipped and not found
    QStringList notes;   // why a source of names gave none ("chart: Connection refused")
    QString listProblem; // why the list cannot be read (with its line): nothing was created
    QString error;       // why the folder refused: nothing was created
    bool done() const { return listProblem.isEmpty() && error.isEmpty(); }
};

// The local symbol data as matches: the symbol database's securities, or the bundled list a new
// database starts from when there is none yet. A database that cannot be read adds a note.
QList<SymbolMatch> localSymbols(QStringList* notes = nullptr);

// The local matches of `text`, at most 500: the symbol catalogue and the symbol list together,
// best first (SymbolCatalogue::search), or the bundled list's when there is no symbol database
// yet. A database that cannot be read adds a note.
QList<SymbolMatch> localMatches(const QString& text, QStringList* notes = nullptr);

// Reads `listText`, skips the symbols already in `dir` (created when missing), names the others
// from the list, the local symbol data (localSymbols()), the symbol catalogue or, when `online`,
// the search of the services in the settings, and creates those with a name, dated from `firstDate`
// (yyyymmdd; 0: none). The folder is held only while it is read and written, never while a service
// is asked.
Result create(const QString& dir, const QString& listText, qint32 firstDate, bool online);

} // namespace ListCreation

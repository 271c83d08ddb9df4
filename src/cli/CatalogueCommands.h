// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextStream>

namespace cli {

// Makes the installation folder and its symbol database when a machine that only runs the tool
// has none yet, as the program's first start makes them. False after saying why on `err`.
// Throws SymbolDbError when the database cannot be made.
bool makeSymbolDatabaseIfMissing(QTextStream& err);

// symbols import FILE [--exchange NAME]: one line of what the import did; 1 when the file cannot
// be read, is malformed or the database cannot be changed (nothing is changed then).
int importSymbols(const QString& file, const QString& exchange, QTextStream& out, QTextStream& err);
// symbols list [--exchange NAME]: the catalogue, one security a line, fields separated by tabs.
int listSymbols(const QString& exchange, QTextStream& out, QTextStream& err);

} // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SymbolDatabase.h"

// Reads the seed symbol list: CSV with the header "security,symbol,exchange", fields quoted with
// '"' where they hold commas. Throws SymbolDbError naming the line of a malformed row.
QList<SymbolRow> parseSymbolCsv(const QString& text);

// The shipped seed list (":/seed/symbols.csv"). Throws SymbolDbError when it is missing.
QList<SymbolRow> seedSymbols();

// Creates `path` from the shipped seed list (":/seed/symbols.csv") when it does not exist.
// Returns true when a file was created.
bool createSymbolDatabaseIfMissing(const QString& path, const QString& password);

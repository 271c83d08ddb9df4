#pragma once

#include <QString>

// Where Tarnwick keeps its own files (the "installation folder"): TIP.TXT, the help pages and
// symbols.mdb. $TARNWICK_HOME when set, else the per-user data folder (~/.local/share/Tarnwick).
namespace AppPaths {

// $TARNWICK_HOME as an absolute, clean path, or "" when it is not set.
QString HomeOverride();

QString InstallDir();

// InstallDir joined with a file name.
QString InstallFile(const QString& name);

QString SymbolDatabasePath();

// Creates the installation folder when missing and copies each shipped resource file
// (":/install/<name>") that it lacks. Existing files are never overwritten, so a user's edits
// survive. Returns a description of what failed, or "" on success.
QString InstallMissingFiles();

} // namespace AppPaths

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where Tarnwick's files live.
// - The installation folder holds what belongs to the user: symbols.mdb and, when they wrote one,
//   their own TIP.TXT. $TARNWICK_HOME when set, else the per-user data folder
//   (~/.local/share/Tarnwick).
// - The shipped files (the help pages, TIP.TXT) are read where the program is installed,
//   <bindir>/../share/tarnwick, so an upgrade shows its own help; the build tree stages them there
//   too.
namespace AppPaths {

// $TARNWICK_HOME as an absolute, clean path, or "" when it is not set.
QString homeOverride();

QString installDir();

// InstallDir joined with a file name.
QString installFile(const QString& name);

QString symbolDatabasePath();

// Creates the installation folder when missing. Returns a description of what failed, or "".
QString createInstallDir();

// The folder of the shipped files and one of them ("help/TarnwickHelp.html", "TIP.TXT").
QString shippedDir();
QString shippedFile(const QString& name);
// Tests point the shipped files elsewhere; "" goes back to the program's own.
void setShippedDirForTests(const QString& dir);

// The tips to show: the user's own TIP.TXT in the installation folder, else the shipped one.
// A TIP.TXT that earlier versions copied there unchanged is not the user's.
QString tipsFile();

} // namespace AppPaths

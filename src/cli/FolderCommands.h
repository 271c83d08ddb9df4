// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

namespace cli {

// tarnwick-cli folders: the folders the Downloader window remembers (table sys), one a line.
int listFolders(QTextStream& out, QTextStream& err);
// folders add DIR...: each MetaStock folder added once, as its absolute path; a line per folder
// says what happened. 0 when every folder is listed afterwards, 1 when one could not be.
int addFolders(const QStringList& folders, QTextStream& out, QTextStream& err);
// folders remove DIR...: 0 when each was listed and is gone, 1 when one was not listed.
int removeFolders(const QStringList& folders, QTextStream& out, QTextStream& err);

// The folders a download without DIR updates: those remembered. 0 with `folders` filled, else
// the exit code after saying why (5: none remembered, 1: the list cannot be read).
int rememberedFolders(QStringList& folders, QTextStream& err);

} // namespace cli

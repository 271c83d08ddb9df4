// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SymbolDatabase.h"

// The folders the download remembers (table `sys`), changed by the folder set-up and
// tarnwick-cli: what happened to each folder asked for.
struct FolderChange
{
    enum Kind
    {
        Added,
        AlreadyListed,
        Removed,
        NotListed,
        Missing,
        NotAFolder,
        NotMetaStock,
    };
    QString folder; // as stored (added ones), as listed (removed ones), else as given
    Kind kind = Added;

    bool ok() const { return kind == Added || kind == AlreadyListed || kind == Removed; }
    // "added /data/us", "/data/x: no such folder", ...
    QString text() const;
};

// Adds each folder that is a MetaStock folder and not listed yet, as its canonical absolute path,
// after the folders already listed. Throws SymbolDbError when the list cannot be changed.
QList<FolderChange> rememberDownloadFolders(SymbolDatabase& db, const QStringList& folders);

// Removes the entries naming each folder (the same text, or the same folder by its path, so that
// a folder gone from the disk can still be removed). Throws SymbolDbError as above.
QList<FolderChange> forgetDownloadFolders(SymbolDatabase& db, const QStringList& folders);

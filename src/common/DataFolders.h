// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What counts as a MetaStock data folder: one holding a MASTER, EMASTER or XMASTER file (any
// letter case). The finder, the download window and the folder set-up all go by this.
bool isMetaStockFolder(const QString& folder);

// The MetaStock folders at and below `top`, top first, then breadth-first by name. Hidden folders
// below `top` are passed over (caches, trash), and so are /proc, /sys and /dev; a folder reached
// twice through links is looked at once, and unreadable ones are skipped.
QStringList findMetaStockFolders(const QString& top);

// The folder as one path: absolute, cleaned, links resolved when it exists.
QString canonicalFolder(const QString& folder);

// Whether two paths name the same folder (links resolved where they exist).
bool sameFolder(const QString& a, const QString& b);

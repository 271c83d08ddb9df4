// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Lets the user pick a folder. Returns its full path without a trailing separator (the root
// stays "/"), or "" when the user cancels.
QString browseForFolder(QWidget* owner, const QString& title);

// Tests answer the picker themselves: the handler gets the owner and title and returns what the
// user "chose" (a raw path, cleaned like a real choice). An empty function restores the dialog.
using FolderDialogHandler = std::function<QString(QWidget* owner, const QString& title)>;
void setFolderDialogHandler(FolderDialogHandler handler);

// Lets the user pick one or several folders (Ctrl or Shift click). Each cleaned as above; an
// empty list when the user cancels.
QStringList browseForFolders(QWidget* owner, const QString& title);

// Tests answer the several-folder picker the same way.
using FoldersDialogHandler = std::function<QStringList(QWidget* owner, const QString& title)>;
void setFoldersDialogHandler(FoldersDialogHandler handler);

// The cleaning BrowseForFolder applies to a chosen path.
QString cleanChosenFolder(const QString& path);

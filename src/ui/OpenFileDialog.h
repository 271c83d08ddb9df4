// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks for a file to read. `filter` gives its file types ("Directories (*.txt *.csv)"). Returns
// the chosen path, or "" when the user cancels.
QString browseForOpenFile(QWidget* owner, const QString& title, const QString& filter);

// Tests answer the dialog themselves: the handler gets the owner and title and returns what the
// user "chose". An empty function restores the dialog.
using OpenFileDialogHandler = std::function<QString(QWidget* owner, const QString& title)>;
void setOpenFileDialogHandler(OpenFileDialogHandler handler);

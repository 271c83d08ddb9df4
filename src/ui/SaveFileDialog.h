// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Asks where to save a file. `suggested` is the path the dialog starts with, `filter` its file
// types ("PNG images (*.png)"). Returns the chosen path, or "" when the user cancels.
QString browseForSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                          const QString& filter);

// Tests answer the dialog themselves: the handler gets the owner, title and suggested path and
// returns what the user "chose". An empty function restores the dialog.
using SaveFileDialogHandler =
    std::function<QString(QWidget* owner, const QString& title, const QString& suggested)>;
void setSaveFileDialogHandler(SaveFileDialogHandler handler);

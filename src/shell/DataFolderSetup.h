// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QWidget;

// What the folder set-up leaves for the download window: the folders it remembered and whether
// the window ticks them (the starter folder) or only lists them (the user's own).
struct SetupOutcome
{
    QStringList folders; // empty: nothing to download yet
    bool tick = false;
};

// At start-up: no download folder remembered, and the user has not said "Not now"
// (Options/DataFoldersDeclined). An unreadable symbol database asks nothing.
bool dataFolderSetupWanted();

// The question and what follows the answer: the starter folder made, or the user's folders
// found and remembered; "Not now" is remembered. Failures are said in a message with their reason.
SetupOutcome runDataFolderSetup(QWidget* parent);

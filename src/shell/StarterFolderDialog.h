// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "securities/StarterFolder.h"

#include <QDialog>

namespace Ui {
class StarterFolderDialog;
}

// Asks where the starter folder goes: its name and the folder it is made in, with what it will
// hold. OK only with a usable path; the folder is made by the caller.
class StarterFolderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StarterFolderDialog(const StarterChoice& choice, QWidget* parent = nullptr);
    ~StarterFolderDialog() override;

    // The full path chosen (valid after OK).
    QString folder() const { return m_folder; }

private:
    void ok();

    Ui::StarterFolderDialog* ui;
    QString m_folder;
};

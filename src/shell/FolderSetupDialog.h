// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class FolderSetupDialog;
}

// The first start's question: a starter folder, the user's own folders, or not now.
class FolderSetupDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Choice
    {
        None, // closed without an answer
        Starter,
        AddFolders,
        NotNow,
    };

    explicit FolderSetupDialog(QWidget* parent = nullptr);
    ~FolderSetupDialog() override;

    Choice choice() const { return m_choice; }

private:
    void choose(Choice choice);

    Ui::FolderSetupDialog* ui;
    Choice m_choice = Choice::None;
};

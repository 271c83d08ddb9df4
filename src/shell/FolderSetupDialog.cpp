// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderSetupDialog.h"

#include "ui_FolderSetupDialog.h"

#include "ui/Centre.h"

FolderSetupDialog::FolderSetupDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::FolderSetupDialog)
{
    ui->setupUi(this);
    centreOnScreen(this);
    connect(ui->createStarterButton, &QPushButton::clicked, this,
            [this] { choose(Choice::Starter); });
    connect(ui->addFoldersButton, &QPushButton::clicked, this,
            [this] { choose(Choice::AddFolders); });
    connect(ui->notNowButton, &QPushButton::clicked, this, [this] { choose(Choice::NotNow); });
}

FolderSetupDialog::~FolderSetupDialog()
{
    delete ui;
}

void FolderSetupDialog::choose(Choice choice)
{
    m_choice = choice;
    accept();
}

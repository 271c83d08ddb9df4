// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmSetUpFolders.h"

#include "ui_frmSetUpFolders.h"

#include "ui/Centre.h"

frmSetUpFolders::frmSetUpFolders(QWidget* parent) : QDialog(parent), ui(new Ui::frmSetUpFolders)
{
    ui->setupUi(this);
    CentreOnScreen(this);
    connect(ui->Command1, &QPushButton::clicked, this, [this] { choose(Choice::Starter); });
    connect(ui->Command2, &QPushButton::clicked, this, [this] { choose(Choice::AddFolders); });
    connect(ui->Command3, &QPushButton::clicked, this, [this] { choose(Choice::NotNow); });
}

frmSetUpFolders::~frmSetUpFolders()
{
    delete ui;
}

void frmSetUpFolders::choose(Choice choice)
{
    m_choice = choice;
    accept();
}

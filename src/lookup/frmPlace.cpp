// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmPlace.h"

#include "IntradayChart.h"
#include "ui_frmPlace.h"

#include "ui/Centre.h"

frmPlace::frmPlace(QWidget* parent) : QDialog(parent), ui(new Ui::frmPlace)
{
    ui->setupUi(this);
    ui->Combo1->setEditText(QStringLiteral("India"));
    connect(ui->Command1, &QPushButton::clicked, this, [this] {
        IntradayChart().ShowIntradayChart(MarketSymbol, 16);
        accept();
    });
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
    CentreOnScreen(this);
}

frmPlace::~frmPlace()
{
    delete ui;
}

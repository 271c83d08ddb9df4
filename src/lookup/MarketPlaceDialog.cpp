// SPDX-License-Identifier: GPL-3.0-or-later
#include "MarketPlaceDialog.h"

#include "IntradayChart.h"
#include "ui_MarketPlaceDialog.h"

#include "ui/Centre.h"

MarketPlaceDialog::MarketPlaceDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::MarketPlaceDialog)
{
    ui->setupUi(this);
    ui->Combo1->setEditText(QStringLiteral("India"));
    connect(ui->Command1, &QPushButton::clicked, this, [this] {
        IntradayChart().showIntradayChart(MarketSymbol, 16);
        accept();
    });
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
}

MarketPlaceDialog::~MarketPlaceDialog()
{
    delete ui;
}

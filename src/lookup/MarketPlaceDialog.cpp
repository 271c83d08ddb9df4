// SPDX-License-Identifier: GPL-3.0-or-later
#include "MarketPlaceDialog.h"

#include "IntradayChart.h"
#include "ui_MarketPlaceDialog.h"

#include "ui/Centre.h"

MarketPlaceDialog::MarketPlaceDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::MarketPlaceDialog)
{
    ui->setupUi(this);
    ui->marketPlaceCombo->setEditText(QStringLiteral("India"));
    connect(ui->okButton, &QPushButton::clicked, this, [this] {
        IntradayChart().showIntradayChart(marketSymbol, 16);
        accept();
    });
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
}

MarketPlaceDialog::~MarketPlaceDialog()
{
    delete ui;
}

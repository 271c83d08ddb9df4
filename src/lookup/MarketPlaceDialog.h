// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class MarketPlaceDialog;
}

// Select Market Place: asks the intraday chart for MarketSymbol, always with market code 16.
class MarketPlaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MarketPlaceDialog(QWidget* parent = nullptr);
    ~MarketPlaceDialog() override;

    QString marketSymbol;

private:
    Ui::MarketPlaceDialog* ui;
};

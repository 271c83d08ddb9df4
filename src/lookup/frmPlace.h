// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class frmPlace;
}

// Select Market Place: asks the intraday chart for MarketSymbol, always with market code 16.
class frmPlace : public QDialog
{
    Q_OBJECT
public:
    explicit frmPlace(QWidget* parent = nullptr);
    ~frmPlace() override;

    QString MarketSymbol;

private:
    Ui::frmPlace* ui;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace ms {
class MetaStockWriter;
}

namespace Ui {
class NewSecurityDialog;
}

// Create New Security: one empty security with its first date and periodicity; stays open for
// the next one.
class NewSecurityDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewSecurityDialog(QWidget* parent = nullptr);
    ~NewSecurityDialog() override;

    void create();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browse();
    void lookup();
    void ok();
    bool fieldsGiven();

    Ui::NewSecurityDialog* ui;
};

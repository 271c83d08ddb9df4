// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace ms {
class MetaStockWriter;
}

namespace Ui {
class frmNew;
}

// Create New Security: one empty security with its first date and periodicity; stays open for
// the next one.
class frmNew : public QDialog
{
    Q_OBJECT
public:
    explicit frmNew(QWidget* parent = nullptr);
    ~frmNew() override;

    void create();

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browse();
    void lookup();
    void ok();
    bool fieldsGiven();

    Ui::frmNew* ui;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class SymbolDatabase;
class frmLookup;

namespace Ui {
class frmAddNew;
}

// Adds rows to the symbol database; holds its connection while open and refreshes the lookup
// that opened it when it closes.
class frmAddNew : public QDialog
{
    Q_OBJECT
public:
    explicit frmAddNew(frmLookup* lookup = nullptr);
    ~frmAddNew() override;

    void add();

protected:
    void done(int result) override;

private:
    Ui::frmAddNew* ui;
    frmLookup* m_lookup;
    std::unique_ptr<SymbolDatabase> m_db;
};

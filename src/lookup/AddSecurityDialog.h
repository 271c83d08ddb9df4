// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

class SymbolDatabase;
class SymbolLookupDialog;

namespace Ui {
class AddSecurityDialog;
}

// Adds rows to the symbol database; holds its connection while open and refreshes the lookup
// that opened it when it closes.
class AddSecurityDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddSecurityDialog(SymbolLookupDialog* lookup = nullptr);
    ~AddSecurityDialog() override;

    void add();

protected:
    void done(int result) override;

private:
    Ui::AddSecurityDialog* ui;
    SymbolLookupDialog* m_lookup;
    std::unique_ptr<SymbolDatabase> m_db;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QTreeWidget;

namespace Ui {
class SymbolLookupDialog;
}

// Browsing the symbol database by exchange and picking one security (SelectedName,
// SelectedSymbol) or, with setMultiSelect(true), several (shared().SelectedNames/Symbols).
class SymbolLookupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SymbolLookupDialog(QWidget* parent = nullptr);
    ~SymbolLookupDialog() override;

    QString SelectedName; // "" when nothing was chosen
    QString SelectedSymbol;

    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }

    // Fills the exchange box and the list again from the database (the add window calls it).
    void frmlookupload();

protected:
    void reject() override; // Close and the close box deliver no selection
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter();
    void ok();
    void openNew();
    void clearMulti();

    Ui::SymbolLookupDialog* ui;
    bool m_multi = false;
    bool m_loading = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class CatalogueSearch;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace Ui {
class SymbolLookupDialog;
}

// Browsing the symbol database by exchange and picking one security (SelectedName,
// SelectedSymbol) or, with setMultiSelect(true), several (selection()).
class SymbolLookupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SymbolLookupDialog(QWidget* parent = nullptr);
    ~SymbolLookupDialog() override;

    QString selectedName; // "" when nothing was chosen
    QString selectedSymbol;

    // One security picked in multi-selection mode.
    struct Pick
    {
        QString name;
        QString symbol;
    };
    // What OK delivered in multi-selection mode, in list order; empty after Close. Tests script
    // it through the modal seam with setSelection.
    const QList<Pick>& selection() const { return m_selection; }
    void setSelection(const QList<Pick>& picks) { m_selection = picks; }

    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }

    // Fills the exchange box and the list again from the database (the add window calls it).
    void frmlookupload();

    // The Find box: typed text lists the symbol data's and the catalogue's matches (by symbol,
    // a word of the name or ISIN); empty text goes back to the exchange's list. Search Online
    // adds the services' matches (the chart service's search, Tiingo's with a token), each row
    // saying where it came from, and a note when a service gave nothing.
    void findLocal(const QString& text);
    void searchOnline();

protected:
    void reject() override; // Close and the close box deliver no selection
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter();
    void ok();
    void openNew();
    void clearMulti();

    Ui::SymbolLookupDialog* ui;
    QLineEdit* m_find = nullptr;
    QPushButton* m_searchOnline = nullptr;
    QLabel* m_searchNote = nullptr;
    std::unique_ptr<CatalogueSearch> m_catalogue;
    QList<Pick> m_selection;
    bool m_multi = false;
    bool m_loading = false;
};

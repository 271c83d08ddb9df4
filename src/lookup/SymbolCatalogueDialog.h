// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CatalogueSearch.h"

#include <QDialog>

namespace Ui {
class SymbolCatalogueDialog;
}

// Tools > Symbol Catalogue...: searching the catalogue as the user types, and reading an
// exchange's directory into it.
class SymbolCatalogueDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SymbolCatalogueDialog(QWidget* parent = nullptr);
    ~SymbolCatalogueDialog() override;

private:
    void showMatches();
    void importDirectory();

    Ui::SymbolCatalogueDialog* ui;
    CatalogueSearch m_search;
};

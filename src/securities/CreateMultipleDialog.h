// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace ms {
class MetaStockWriter;
}

namespace Ui {
class CreateMultipleDialog;
}

// Many daily securities picked from the symbol lookup, created in one folder with one first date.
class CreateMultipleDialog : public QDialog
{
    Q_OBJECT
public:
    // Opens the lookup in multi-selection mode first, as the window does when it opens; tests
    // drive that lookup through the modal seam.
    // `lastDataFolder` fills the Folder box (the installation folder when empty).
    explicit CreateMultipleDialog(const QString& lastDataFolder = {}, QWidget* parent = nullptr);
    ~CreateMultipleDialog() override;

    // true when a row's name (trimmed, letter case counting) is already listed.
    bool checkDup(const QString& name) const;
    void create();
    void symbolLookup();

private:
    void takeSelection(bool skipDuplicates);

    Ui::CreateMultipleDialog* ui;
};

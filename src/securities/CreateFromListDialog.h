// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// File > Create From List...: every security of a list of symbols (a text or CSV file) created
// in one folder at once, named from the symbol data or the online search; what was created,
// skipped and not found is listed in the window. The work is ListCreation's.
class CreateFromListDialog : public QDialog
{
    Q_OBJECT
public:
    // `lastDataFolder` fills the Folder box.
    explicit CreateFromListDialog(const QString& lastDataFolder = {}, QWidget* parent = nullptr);

    QString dataFolder() const;
    // Reads the list file and creates its securities; the outcome is shown in the window.
    void create();

private:
    QLineEdit* m_folder;
    QLineEdit* m_list;
    QCheckBox* m_online;
    QPlainTextEdit* m_outcome;
    QPushButton* m_create;
};

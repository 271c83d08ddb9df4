// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableWidget;

// Tools > Check Data...: the suspect prices of a folder's daily securities, one row a finding
// (symbol, first and last date, kind, detail), sortable by any column. The checks are
// FolderDataCheck's, as `tarnwick-cli check --data` runs them.
class CheckDataDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CheckDataDialog(const QString& folder = {}, QWidget* parent = nullptr);

    QString folder() const;
    // Checks the folder in the Folder box and lists what was found.
    void check();

private:
    QLineEdit* m_folder;
    QTableWidget* m_findings;
    QLabel* m_summary;
};

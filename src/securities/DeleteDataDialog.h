// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class FolderBrowser;

namespace Ui {
class DeleteDataDialog;
}

// Delete Data: the records of a security before (from its first date up to) or after a date.
class DeleteDataDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DeleteDataDialog(QWidget* parent = nullptr);
    ~DeleteDataDialog() override;

    FolderBrowser* browser() const { return m_browser; }
    void listSecurities();
    void pick(const QString& rowText);
    void deleteRecords();

private:
    Ui::DeleteDataDialog* ui;
    FolderBrowser* m_browser;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class FolderBrowser;

namespace Ui {
class AdjustSecurityDialog;
}

// Adjust Security: a new name and symbol for a security, or its removal from the folder.
class AdjustSecurityDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AdjustSecurityDialog(QWidget* parent = nullptr);
    ~AdjustSecurityDialog() override;

    FolderBrowser* browser() const { return m_browser; }
    void listSecurities();
    void pick(const QString& rowText);
    void change();
    void deleteSecurity();

private:
    QString folderPath() const;

    Ui::AdjustSecurityDialog* ui;
    FolderBrowser* m_browser;
    QString m_pickedSymbol;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace ms {
class MetaStockWriter;
}

namespace Ui {
class NewSecurityDialog;
}

// Create New Security: one empty security with its first date and periodicity; stays open for
// the next one.
class NewSecurityDialog : public QDialog
{
    Q_OBJECT
public:
    // `lastDataFolder` fills the Folder box (the installation folder when empty).
    explicit NewSecurityDialog(const QString& lastDataFolder = {}, QWidget* parent = nullptr);
    ~NewSecurityDialog() override;

    void create();
    // The Folder box as the window closed with it (trimmed): the next window starts there.
    QString dataFolder() const { return m_dataFolder; }

Q_SIGNALS:
    // A security was created (trimmed name and folder), for the recent menu.
    void securityCreated(const QString& name, const QString& folder);

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browse();
    void lookup();
    void ok();
    bool fieldsGiven();

    Ui::NewSecurityDialog* ui;
    QString m_dataFolder;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class SecurityFinderDialog;
}

// Security Finder: securities whose symbol or name fits a pattern, in a folder and below it.
class SecurityFinderDialog : public QDialog
{
    Q_OBJECT
public:
    // `lastOpenedFolder` fills the Folder box.
    explicit SecurityFinderDialog(const QString& lastOpenedFolder = {}, QWidget* parent = nullptr);
    ~SecurityFinderDialog() override;

    void search();
    // The folder to start the next search in: the Folder box when Close left it filled, else the
    // folder the window opened with.
    QString openedFolder() const { return m_openedFolder; }

    // The match double-clicked to open it (empty when none was): folder, name, symbol.
    struct Chosen
    {
        QString folder, name, symbol;
    };
    const Chosen& chosen() const { return m_chosen; }

private:
    Chosen m_chosen;
    QString m_openedFolder;
    Ui::SecurityFinderDialog* ui;
};

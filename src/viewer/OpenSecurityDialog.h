// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

namespace Ui {
class OpenSecurityDialog;
}

// Open Security: lists a folder's securities and opens one as a datasheet or (chart mode) a
// chart. The window to open is made by the opener's function (folder, name, symbol, chart mode).
class OpenSecurityDialog : public QDialog
{
    Q_OBJECT
public:
    using Opener = std::function<void(const QString& folder, const QString& name,
                                      const QString& symbol, bool chartMode)>;

    // `lastDataFolder` is listed first (the installation folder when empty).
    explicit OpenSecurityDialog(Opener opener, const QString& lastDataFolder = {},
                                bool chartMode = false, QWidget* parent = nullptr);
    ~OpenSecurityDialog() override;

    void openSecurity();
    // The Directory box as the window closed with it (trimmed): the next window lists it.
    QString dataFolder() const { return m_dataFolder; }
    // The folder of the security opened (empty when none was).
    QString openedFolder() const { return m_openedFolder; }

Q_SIGNALS:
    // A security opened: its trimmed name and folder, and the name as the Security box held it.
    void securityOpened(const QString& name, const QString& folder, const QString& listedName);

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listFolder(bool reportFailure);
    void browse();
    void pickRow(class QTreeWidgetItem* item);

    Ui::OpenSecurityDialog* ui;
    Opener m_opener;
    bool m_chartMode;
    QString m_dataFolder;
    QString m_openedFolder;
};

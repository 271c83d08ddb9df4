// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class SymbolDatabase;

namespace Ui {
class SettingsDialog;
}

// The download settings kept in symbols.mdb (weekend quotes, "Threads"), the quote sources in
// the order they are asked, the Tiingo token (typed in, never shown again) and the tips option.
// Holds its own database connection while open. When the database cannot be read, it says so and
// only the tips option can be changed.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    void apply();

private:
    void showPendingMessage();
    void showSources();
    // The setting the token box writes.
    static QString tokenKey();
    void moveSource(int by);
    QStringList tickedSources() const;
    bool m_removeToken = false;
    QString m_pendingMessage;
    Ui::SettingsDialog* ui;
    std::unique_ptr<SymbolDatabase> m_db;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AccountKeyForm.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QLineEdit;
class SymbolDatabase;

namespace Ui {
class SettingsDialog;
}

// The download settings kept in symbols.mdb (weekend quotes, "Threads"), the quote sources in
// the order they are asked, the account key of each source that needs one (typed in, never shown
// again) and the tips option.
// Holds its own database connection while open. When the database cannot be read, it says so and
// only the tips option can be changed.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    // With a key box for each of these sources that needs a key, instead of the registry's.
    explicit SettingsDialog(const QList<QuoteSourceInfo>& keySources, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    void apply();

private:
    void showPendingMessage();
    void showSources();
    void showKeyRows();
    void moveSource(int by);
    QStringList tickedSources() const;
    AccountKeyForm m_keys;
    QList<QLineEdit*> m_keyEdits;
    QString m_pendingMessage;
    Ui::SettingsDialog* ui;
    std::unique_ptr<SymbolDatabase> m_db;
};

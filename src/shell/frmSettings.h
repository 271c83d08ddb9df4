#pragma once

#include <QDialog>

#include <memory>

class SymbolDatabase;

namespace Ui {
class frmSettings;
}

// The download settings kept in symbols.mdb (weekend quotes, "Threads") and the tips option.
// Holds its own database connection while open. When the database cannot be read, it says so and
// only the tips option can be changed.
class frmSettings : public QDialog
{
    Q_OBJECT
public:
    explicit frmSettings(QWidget* parent = nullptr);
    ~frmSettings() override;

    void apply();

private:
    void showPendingMessage();
    QString m_pendingMessage;
    Ui::frmSettings* ui;
    std::unique_ptr<SymbolDatabase> m_db;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddSecurityDialog.h"

#include "SymbolLookupDialog.h"
#include "ui_AddSecurityDialog.h"

#include "symboldb/SymbolDatabase.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"
#include "ui/UpperCase.h"

AddSecurityDialog::AddSecurityDialog(SymbolLookupDialog* lookup)
    : QDialog(lookup), ui(new Ui::AddSecurityDialog), m_lookup(lookup)
{
    ui->setupUi(this);
    makeUpperCase(ui->symbolEdit);
    connect(ui->addButton, &QPushButton::clicked, this, &AddSecurityDialog::add);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
    try {
        m_db = std::make_unique<SymbolDatabase>();
        QString previous;
        for (const SymbolRow& r : m_db->symbolsOrderedByExchange()) {
            if (r.exchange != previous)
                ui->exchangeCombo->addItem(r.exchange);
            previous = r.exchange;
        }
    } catch (const SymbolDbError&) {
        m_db.reset(); // Add says what is wrong
    }
    ui->exchangeCombo->setCurrentIndex(-1);
    ui->exchangeCombo->setEditText(QString());
    ui->nameEdit->setFocus();
}

AddSecurityDialog::~AddSecurityDialog()
{
    delete ui;
}

void AddSecurityDialog::add()
{
    const SymbolRow row{ui->nameEdit->text().trimmed(), ui->symbolEdit->text().trimmed(),
                        ui->exchangeCombo->currentText().trimmed()};
    if (row.security.isEmpty() || row.symbol.isEmpty() || row.exchange.isEmpty()) {
        showMessage(this, QStringLiteral("Fill all fields."));
        return;
    }
    try {
        if (!m_db)
            m_db = std::make_unique<SymbolDatabase>();
        m_db->addSymbol(row);
    } catch (const SymbolDbError& e) {
        showMessage(this, e.description(), MsgIcon::Exclamation); // the boxes keep their text
        return;
    }
    ui->nameEdit->clear();
    ui->symbolEdit->clear();
    ui->nameEdit->setFocus();
}

void AddSecurityDialog::done(int result)
{
    m_db.reset();
    if (m_lookup)
        m_lookup->frmlookupload();
    QDialog::done(result);
}

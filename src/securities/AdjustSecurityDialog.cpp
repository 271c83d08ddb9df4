// SPDX-License-Identifier: GPL-3.0-or-later
#include "AdjustSecurityDialog.h"

#include "FolderBrowser.h"
#include "ui_AdjustSecurityDialog.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"
#include "ui/UpperCase.h"

AdjustSecurityDialog::AdjustSecurityDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::AdjustSecurityDialog)
{
    ui->setupUi(this);
    m_browser = new FolderBrowser(ui->driveCombo, ui->folderList, this);
    makeUpperCase(ui->symbolEdit);
    ui->firstDatePicker->setDate(Clock::today());
    ui->changeButton->setEnabled(false);
    ui->deleteSecurityButton->setEnabled(false);
    connect(m_browser, &FolderBrowser::folderChanged, this, &AdjustSecurityDialog::listSecurities);
    connect(ui->securityList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pick(item->text()); });
    connect(ui->changeButton, &QPushButton::clicked, this, &AdjustSecurityDialog::change);
    connect(ui->deleteSecurityButton, &QPushButton::clicked, this,
            &AdjustSecurityDialog::deleteSecurity);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
}

AdjustSecurityDialog::~AdjustSecurityDialog()
{
    delete ui;
}

QString AdjustSecurityDialog::folderPath() const
{
    return m_browser->folder();
}

void AdjustSecurityDialog::listSecurities()
{
    ui->securityList->clear();
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(folderPath().toStdString());
        while (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            ui->securityList->addItem(QString::fromStdString(reader.SecurityName()).trimmed());
        }
    } catch (const ms::StoreError&) {
        // Not a data folder: the list stays as far as it got.
    }
    const bool any = ui->securityList->count() > 0;
    ui->changeButton->setEnabled(any);
    ui->deleteSecurityButton->setEnabled(any);
}

void AdjustSecurityDialog::pick(const QString& rowText)
{
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(folderPath().toStdString());
        reader.OpenSecurityByName(rowText.trimmed().toStdString());
        ui->nameEdit->setText(QString::fromStdString(reader.SecurityName()));
        ui->symbolEdit->setText(QString::fromStdString(reader.SecuritySymbol()));
        const QDate first = dateNumberToDate(reader.SecurityFirstDate());
        if (first.isValid())
            ui->firstDatePicker->setDate(first);
        m_pickedSymbol = ui->symbolEdit->text().trimmed();
    } catch (const ms::StoreError&) {
    }
}

void AdjustSecurityDialog::change()
{
    if (ActiveDownload::refuse(this))
        return;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(folderPath().toStdString());
        writer.ChangeSecurity(m_pickedSymbol.trimmed().toStdString(),
                              ui->nameEdit->text().trimmed().toStdString(),
                              ui->symbolEdit->text().trimmed().toStdString());
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        showMessage(this, QString::fromStdString(e.what()));
        return;
    }
    listSecurities();
}

void AdjustSecurityDialog::deleteSecurity()
{
    if (ActiveDownload::refuse(this))
        return;
    const QString symbol = ui->symbolEdit->text().trimmed();
    if (askDefaultNo(this, QStringLiteral("Delete %1 (%2) and all its records?")
                               .arg(symbol, ui->nameEdit->text().trimmed())) != MsgResult::Yes)
        return;
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(folderPath().toStdString());
        writer.DeleteSecurity(ui->symbolEdit->text().trimmed().toStdString());
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        showMessage(this, QString::fromStdString(e.what()),
                    MsgIcon::Exclamation); // nothing was removed
        return;
    }
    listSecurities();
}

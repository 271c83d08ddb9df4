// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeleteDataDialog.h"

#include "FolderBrowser.h"
#include "ui_DeleteDataDialog.h"

#include "ui/MessageBox.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/UpperCase.h"

DeleteDataDialog::DeleteDataDialog(QWidget* parent) : QDialog(parent), ui(new Ui::DeleteDataDialog)
{
    ui->setupUi(this);
    m_browser = new FolderBrowser(ui->driveCombo, ui->folderList, this);
    makeUpperCase(ui->symbolEdit);
    ui->deleteDatePicker->setDate(Clock::today());
    ui->deleteButton->setEnabled(false);
    connect(m_browser, &FolderBrowser::folderChanged, this, &DeleteDataDialog::listSecurities);
    connect(ui->securityList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pick(item->text()); });
    connect(ui->deleteButton, &QPushButton::clicked, this, &DeleteDataDialog::deleteRecords);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
}

DeleteDataDialog::~DeleteDataDialog()
{
    delete ui;
}

void DeleteDataDialog::listSecurities()
{
    ui->securityList->clear();
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(m_browser->folder().toStdString());
        while (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            ui->securityList->addItem(QString::fromStdString(reader.SecurityName()).trimmed());
        }
    } catch (const ms::StoreError&) {
    }
    ui->deleteButton->setEnabled(ui->securityList->count() > 0);
}

void DeleteDataDialog::pick(const QString& rowText)
{
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(m_browser->folder().toStdString());
        reader.OpenSecurityByName(rowText.trimmed().toStdString());
        ui->nameEdit->setText(QString::fromStdString(reader.SecurityName()));
        ui->symbolEdit->setText(QString::fromStdString(reader.SecuritySymbol()));
        const QDate last = dateNumberToDate(reader.SecurityLastDate());
        if (last.isValid())
            ui->deleteDatePicker->setDate(last);
    } catch (const ms::StoreError&) {
    }
}

void DeleteDataDialog::deleteRecords()
{
    const std::string folder = m_browser->folder().toStdString();
    const std::string name = ui->nameEdit->text().trimmed().toStdString();
    if (ActiveDownload::refuse(this))
        return;
    const QDate pickedDate = ui->deleteDatePicker->checkedDate(this);
    if (!pickedDate.isValid())
        return; // said so; nothing is deleted
    const qint32 picked = dateToDateNumber(pickedDate);
    try {
        qint32 first = 0, last = 0;
        {
            ms::MetaStockReader reader;
            reader.OpenDirectory(folder);
            reader.OpenSecurityByName(name);
            first = reader.SecurityFirstDate();
            last = reader.SecurityLastDate();
        }
        // Before and after both keep the picked day itself; a change that leaves no record at all
        // is asked about first.
        const bool everything =
            last > 0 && (ui->deleteBeforeButton->isChecked() ? picked > last : picked < first);
        if (everything &&
            showMessage(this,
                        QStringLiteral("This deletes every record of %1. Delete them all?")
                            .arg(ui->nameEdit->text().trimmed()),
                        MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
            return;
        try {
            ms::MetaStockWriter writer;
            writer.OpenFolder(folder);
            writer.OpenSecurityByName(name);
            if (ui->deleteBeforeButton->isChecked()) {
                if (first > 0 && picked > first) // from the first record to the day before
                    writer.DeleteRecordRange(
                        std::to_string(first),
                        std::to_string(dateToDateNumber(dateNumberToDate(picked).addDays(-1))));
            } else if (last > picked) // after the date, up to the last record
                writer.DeleteRecordRange(
                    std::to_string(dateToDateNumber(dateNumberToDate(picked).addDays(1))),
                    std::to_string(last));
            writer.CloseFolder();
        } catch (const ms::StoreError& e) {
            // The security was found but could not be written (a folder in use, no permission).
            showMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        }
    } catch (const ms::StoreError&) {
        // Not found: silently.
    }
}

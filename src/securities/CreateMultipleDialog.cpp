// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateMultipleDialog.h"

#include "CreateSecurity.h"
#include "ui_CreateMultipleDialog.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SharedValues.h"
#include "lookup/SymbolLookupDialog.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"

#include <QStyle>

CreateMultipleDialog::CreateMultipleDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::CreateMultipleDialog)
{
    ui->setupUi(this);
    ui->browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->securityList->setColumnWidth(0, 320);
    centreOnScreen(this);
    const QString last = shared().LastDataFolder;
    ui->folderEdit->setText(last.isEmpty() ? AppPaths::installDir() : last);
    connect(ui->browseButton, &QToolButton::clicked, this, [this] {
        const QString chosen = browseForFolder(this, QStringLiteral("Browse For Folder"));
        if (!chosen.isEmpty()) // a cancelled chooser leaves the folder as it was
            ui->folderEdit->setText(chosen);
    });
    connect(ui->symbolLookupButton, &QPushButton::clicked, this,
            &CreateMultipleDialog::symbolLookup);
    connect(ui->createButton, &QPushButton::clicked, this, &CreateMultipleDialog::create);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    ui->firstDatePicker->setDate(Clock::today());
    takeSelection(false);
}

CreateMultipleDialog::~CreateMultipleDialog()
{
    delete ui;
}

void CreateMultipleDialog::takeSelection(bool skipDuplicates)
{
    {
        SymbolLookupDialog lookup(this);
        lookup.setMultiSelect(true);
        runModal(lookup);
    }
    const QStringList& names = shared().SelectedNames;
    const QStringList& symbols = shared().SelectedSymbols;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        if (skipDuplicates && checkDup(name))
            continue;
        new QTreeWidgetItem(ui->securityList, {name, symbols.value(i).trimmed()});
    }
}

bool CreateMultipleDialog::checkDup(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < ui->securityList->topLevelItemCount(); ++i)
        if (ui->securityList->topLevelItem(i)->text(0).trimmed() == wanted)
            return true;
    return false;
}

void CreateMultipleDialog::symbolLookup()
{
    takeSelection(true);
}

void CreateMultipleDialog::create()
{
    const QString folder = ui->folderEdit->text().trimmed();
    if (folder.isEmpty()) {
        showMessage(this, QStringLiteral("Please give the Folder."));
        return;
    }
    if (ActiveDownload::refuse(this))
        return;
    const QDate first = ui->firstDatePicker->checkedDate(this);
    if (!first.isValid())
        return;
    // One writer per action: it holds the folder only while it writes.
    ms::MetaStockWriter writer;
    const int rows = ui->securityList->topLevelItemCount();
    QStringList failed, present;
    try {
        if (!ensureFolder(this, writer, folder))
            return; // the user would not have it made
        writer.OpenFolder(folder.toStdString());
        for (int i = 0; i < rows; ++i) {
            const QString name = ui->securityList->topLevelItem(i)->text(0).trimmed();
            const QString symbol = ui->securityList->topLevelItem(i)->text(1).trimmed();
            if (writer.SecurityExists(symbol.toStdString())) {
                present << name;
                continue;
            }
            try {
                createEmptySecurity(writer, symbol, name, 1, first);
            } catch (const ms::StoreError& e) {
                failed << QString::fromStdString(e.what());
            }
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        failed << QString::fromStdString(e.what());
    }
    // Said once the folder is closed again, in list order.
    for (const QString& name : present)
        showMessage(this, QStringLiteral("Security ") + name + QStringLiteral(" Already Exists."));
    if (!failed.isEmpty()) {
        // Say what was not created instead of claiming success.
        showMessage(this, failed.join(u'\n'), MsgIcon::Exclamation);
        return;
    }
    showMessage(this, QStringLiteral("Securities are created."), MsgIcon::Information,
                MsgButtons::Ok, QStringLiteral("The Tarnwick"));
}

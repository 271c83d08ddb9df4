// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewSecurityDialog.h"

#include "CreateSecurity.h"
#include "ui_NewSecurityDialog.h"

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
#include "ui/RecentMenu.h"
#include "ui/UpperCase.h"

#include <QDir>
#include <QKeyEvent>

NewSecurityDialog::NewSecurityDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::NewSecurityDialog)
{
    ui->setupUi(this);
    const QString last = shared().LastDataFolder;
    ui->Text1->setText(last.isEmpty() ? AppPaths::installDir() : last);
    makeUpperCase(ui->Text3);
    ui->Text3->installEventFilter(this);
    ui->DTPicker1->setDate(Clock::today());
    ui->Combo1->addItems(
        {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    ui->Combo1->setCurrentIndex(0);
    // Enter in the Folder box goes on to the Name box, in the Name box to the Symbol box, whose
    // Enter creates.
    connect(ui->Text2, &QLineEdit::returnPressed, ui->Text3, [this] { ui->Text3->setFocus(); });
    connect(ui->Text1, &QLineEdit::returnPressed, ui->Text2, [this] { ui->Text2->setFocus(); });
    connect(ui->Command1, &QPushButton::clicked, this, &NewSecurityDialog::browse);
    connect(ui->Command2, &QPushButton::clicked, this, &NewSecurityDialog::lookup);
    connect(ui->Command3, &QPushButton::clicked, this, &NewSecurityDialog::create);
    connect(ui->Command4, &QPushButton::clicked, this, &NewSecurityDialog::ok);
    connect(ui->Command5, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
    ui->Text2->setFocus();
}

NewSecurityDialog::~NewSecurityDialog()
{
    delete ui;
}

bool NewSecurityDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Text3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            create();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NewSecurityDialog::browse()
{
    // A cancelled chooser leaves the folder as it was.
    const QString chosen =
        browseForFolder(this, QStringLiteral("Select a directory that contains MetaStock files!"));
    if (!chosen.isEmpty())
        ui->Text1->setText(chosen);
}

void NewSecurityDialog::lookup()
{
    SymbolLookupDialog lookup(this);
    runModal(lookup);
    if (!lookup.SelectedName.isEmpty()) {
        ui->Text2->setText(lookup.SelectedName.trimmed());
        ui->Text3->setText(lookup.SelectedSymbol.trimmed());
    }
}

bool NewSecurityDialog::fieldsGiven()
{
    if (ui->Text1->text().trimmed().isEmpty() || ui->Text2->text().trimmed().isEmpty() ||
        ui->Text3->text().trimmed().isEmpty()) {
        showMessage(this, QStringLiteral("All Fields Are Neccessary."));
        return false;
    }
    return true;
}

void NewSecurityDialog::create()
{
    if (!fieldsGiven())
        return;
    if (ActiveDownload::refuse(this))
        return;
    const QDate first = ui->DTPicker1->checkedDate(this);
    if (!first.isValid())
        return;
    const QString folder = ui->Text1->text().trimmed();
    const QString name = ui->Text2->text().trimmed();
    const QString symbol = ui->Text3->text().trimmed();
    // One writer per action: it holds the folder only while it writes.
    ms::MetaStockWriter writer;
    bool exists = false;
    try {
        if (!ensureFolder(this, writer, folder))
            return; // the user would not have it made
        writer.OpenFolder(folder.toStdString());
        exists = writer.SecurityExists(symbol.toStdString());
        if (!exists) {
            createEmptySecurity(writer, symbol, name, ui->Combo1->currentIndex() + 1, first);
            shared().RecentSecurities.append({name, folder});
            addRecentMenuItem(folder + QDir::separator() + name);
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        // Nothing was created: say why, and keep the boxes for another try.
        showMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    if (exists) // said once the folder is closed again
        showMessage(this, QStringLiteral("Already Exists."));
    ui->Text2->clear();
    ui->Text3->clear();
    ui->Text2->setFocus();
}

void NewSecurityDialog::ok()
{
    if (!fieldsGiven())
        return;
    create();
    accept();
}

void NewSecurityDialog::done(int result)
{
    shared().LastDataFolder = ui->Text1->text().trimmed();
    QDialog::done(result);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewSecurityDialog.h"

#include "CreateSecurity.h"
#include "ui_NewSecurityDialog.h"

#include "common/AppPaths.h"
#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "lookup/SymbolLookupDialog.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"
#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"
#include "ui/UpperCase.h"

#include <QKeyEvent>

NewSecurityDialog::NewSecurityDialog(const QString& lastDataFolder, QWidget* parent)
    : QDialog(parent), ui(new Ui::NewSecurityDialog), m_dataFolder(lastDataFolder)
{
    ui->setupUi(this);
    ui->folderEdit->setText(lastDataFolder.isEmpty() ? AppPaths::installDir() : lastDataFolder);
    makeUpperCase(ui->symbolEdit);
    ui->symbolEdit->installEventFilter(this);
    ui->firstDatePicker->setDate(Clock::today());
    ui->periodicityCombo->addItems(
        {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
    ui->periodicityCombo->setCurrentIndex(0);
    // Enter in the Folder box goes on to the Name box, in the Name box to the Symbol box, whose
    // Enter creates.
    connect(ui->nameEdit, &QLineEdit::returnPressed, ui->symbolEdit,
            [this] { ui->symbolEdit->setFocus(); });
    connect(ui->folderEdit, &QLineEdit::returnPressed, ui->nameEdit,
            [this] { ui->nameEdit->setFocus(); });
    connect(ui->browseButton, &QPushButton::clicked, this, &NewSecurityDialog::browse);
    connect(ui->symbolLookupButton, &QPushButton::clicked, this, &NewSecurityDialog::lookup);
    connect(ui->createButton, &QPushButton::clicked, this, &NewSecurityDialog::create);
    connect(ui->okButton, &QPushButton::clicked, this, &NewSecurityDialog::ok);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
    ui->nameEdit->setFocus();
}

NewSecurityDialog::~NewSecurityDialog()
{
    delete ui;
}

bool NewSecurityDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->symbolEdit && event->type() == QEvent::KeyPress) {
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
        ui->folderEdit->setText(chosen);
}

void NewSecurityDialog::lookup()
{
    SymbolLookupDialog lookup(this);
    runModal(lookup);
    if (!lookup.selectedName.isEmpty()) {
        ui->nameEdit->setText(lookup.selectedName.trimmed());
        ui->symbolEdit->setText(lookup.selectedSymbol.trimmed());
    }
}

bool NewSecurityDialog::fieldsGiven()
{
    if (ui->folderEdit->text().trimmed().isEmpty() || ui->nameEdit->text().trimmed().isEmpty() ||
        ui->symbolEdit->text().trimmed().isEmpty()) {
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
    const QDate first = ui->firstDatePicker->checkedDate(this);
    if (!first.isValid())
        return;
    const QString folder = ui->folderEdit->text().trimmed();
    const QString name = ui->nameEdit->text().trimmed();
    const QString symbol = ui->symbolEdit->text().trimmed();
    // One writer per action: it holds the folder only while it writes.
    ms::MetaStockWriter writer;
    bool exists = false;
    try {
        if (!ensureFolder(this, writer, folder))
            return; // the user would not have it made
        writer.OpenFolder(folder.toStdString());
        exists = writer.SecurityExists(symbol.toStdString());
        if (!exists) {
            createEmptySecurity(writer, symbol, name, ui->periodicityCombo->currentIndex() + 1,
                                first);
            Q_EMIT securityCreated(name, folder);
        }
        writer.CloseFolder();
    } catch (const ms::StoreError& e) {
        // Nothing was created: say why, and keep the boxes for another try.
        showMessage(this, QString::fromStdString(e.what()), MsgIcon::Exclamation);
        return;
    }
    if (exists) // said once the folder is closed again
        showMessage(this, QStringLiteral("Already Exists."));
    ui->nameEdit->clear();
    ui->symbolEdit->clear();
    ui->nameEdit->setFocus();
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
    m_dataFolder = ui->folderEdit->text().trimmed();
    QDialog::done(result);
}

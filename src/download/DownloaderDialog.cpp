// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloaderDialog.h"

#include "DownloadProgressDialog.h"
#include "ui_DownloaderDialog.h"

#include "common/Clock.h"
#include "common/DataFolders.h"
#include "common/LocaleDates.h"
#include "common/SharedValues.h"
#include "store/StoreError.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/ActiveDownload.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MainStatus.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <utility>

DownloaderDialog::DownloaderDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::DownloaderDialog), m_timer(new QTimer(this))
{
    ui->setupUi(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    ui->Command1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->Command2->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->Command3->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->ListView1->setColumnWidth(0, 220);
    ui->ListView1->setColumnWidth(1, 110);

    centreOnScreen(this);
    setMainStatusText(QStringLiteral("Download Listing."));
    ui->Check2->setChecked(shared().DataCorrection);
    ui->Check1->setChecked(shared().DownloadCurrentQuote);
    ui->DTPicker1->setDate(Clock::today());

    m_timer->setSingleShot(true);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &DownloaderDialog::loadFolders);
    m_timer->start();

    // Enter in the Folder box adds the folder; it does not start a download.
    ui->Text1->installEventFilter(this);
    ui->Text1->setMinimumWidth(320);
    connect(ui->Text1, &QLineEdit::textChanged, ui->Text1,
            [this](const QString& t) { ui->Text1->setToolTip(t); });
    connect(ui->Command1, &QToolButton::clicked, this, &DownloaderDialog::browse);
    connect(ui->Command2, &QToolButton::clicked, this, &DownloaderDialog::addFolder);
    connect(ui->Command3, &QToolButton::clicked, this, &DownloaderDialog::removeFolder);
    connect(ui->Command6, &QPushButton::clicked, this, &DownloaderDialog::clearAll);
    connect(ui->Command4, &QPushButton::clicked, this, &DownloaderDialog::download);
    connect(ui->Command5, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ListView2, &QListWidget::itemChanged, this, &DownloaderDialog::folderChecked);
    connect(ui->ListView1, &QTreeWidget::itemChanged, this, &DownloaderDialog::selectionChecked);
}

DownloaderDialog::~DownloaderDialog()
{
    delete ui;
}

void DownloaderDialog::loadFolders()
{
    m_timer->stop();
    QStringList folders;
    try {
        SymbolDatabase db;
        folders = db.readFolders();
    } catch (const SymbolDbError&) {
        // The list starts empty; the window works without it.
    }
    m_filling = true;
    for (const QString& f : folders) {
        auto* item = new QListWidgetItem(f, ui->ListView2);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
    const QStringList tick = std::exchange(m_tickOnLoad, {});
    for (const QString& wanted : tick) {
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < ui->ListView2->count() && !row; ++i)
            if (sameFolder(ui->ListView2->item(i)->text(), wanted))
                row = ui->ListView2->item(i);
        if (!row) {
            m_filling = true;
            row = new QListWidgetItem(wanted.trimmed(), ui->ListView2);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Unchecked);
            m_filling = false;
        }
        if (row->checkState() != Qt::Checked)
            row->setCheckState(Qt::Checked); // lists its securities
    }
    if (!tick.isEmpty())
        ui->Command4->setFocus(); // Enter downloads them
}

void DownloaderDialog::saveFolders()
{
    QStringList folders;
    for (int i = 0; i < ui->ListView2->count(); ++i)
        folders << ui->ListView2->item(i)->text().trimmed();
    try {
        SymbolDatabase db;
        db.replaceFolders(folders);
    } catch (const SymbolDbError&) {
        // Not saved: the list stays as it was last time.
    }
}

bool DownloaderDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addFolder();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// A folder that holds none of the index files is no MetaStock folder, even when it can be listed.
void requireMetaStockFiles(const QString& folder)
{
    if (isMetaStockFolder(folder.trimmed()))
        return;
    throw ms::StoreError(folder.toStdString() + ": no MetaStock files");
}

} // namespace

void DownloaderDialog::done(int result)
{
    saveFolders();
    QDialog::done(result);
}

void DownloaderDialog::browse()
{
    ui->Text1->setText(browseForFolder(this, QStringLiteral("Browse For Folder")));
}

void DownloaderDialog::addFolder()
{
    const QString folder = ui->Text1->text().trimmed();
    if (folder.isEmpty())
        return;
    for (int i = 0; i < ui->ListView2->count(); ++i) {
        if (ui->ListView2->item(i)->text().trimmed() == folder) {
            showMessage(this, QStringLiteral("Already Exists."));
            return;
        }
    }
    m_filling = true;
    auto* item = new QListWidgetItem(folder, ui->ListView2);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    m_filling = false;
}

void DownloaderDialog::removeFolder()
{
    QListWidgetItem* item = ui->ListView2->currentItem();
    if (!item || !item->isSelected())
        return;
    delete item;
    if (ui->ListView2->count() == 0)
        ui->ListView1->clear();
}

void DownloaderDialog::clearAll()
{
    ui->ListView2->clear();
    ui->ListView1->clear();
    ui->Label1->setText(QStringLiteral("No Securities Selected."));
    ui->Text1->setFocus();
}

void DownloaderDialog::appendRows(const SelectionRows& rows)
{
    m_filling = true;
    for (const SelectionRow& r : rows) {
        auto* item = new QTreeWidgetItem(ui->ListView1, {r.text, r.symbol, r.lastDate});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        if (r.symbol.isEmpty()) { // a folder row stands out from its securities
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            item->setFirstColumnSpanned(true);
        }
        item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

SelectionRows DownloaderDialog::rows() const
{
    SelectionRows out;
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui->ListView1->topLevelItem(i);
        out.append(
            {item->text(0), item->text(1), item->text(2), item->checkState(0) == Qt::Checked});
    }
    return out;
}

void DownloaderDialog::showSelectedCount(const QString& zeroText, bool reset)
{
    const int n = countSelected(rows());
    if (n > 0)
        ui->Label1->setText(selectedText(n));
    else if (reset)
        ui->Label1->setText(zeroText);
}

void DownloaderDialog::folderChecked(QListWidgetItem* item)
{
    if (m_filling)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QDate today = Clock::today();
    const bool checked = item->checkState() == Qt::Checked;
    QListWidgetItem* failing = item;
    try {
        if (checked) {
            requireMetaStockFiles(item->text());
            appendRows(listFolderRows(item->text(), today));
        } else {
            ui->ListView1->clear();
            for (int i = 0; i < ui->ListView2->count(); ++i) {
                QListWidgetItem* f = ui->ListView2->item(i);
                if (f->checkState() != Qt::Checked)
                    continue;
                failing = f;
                requireMetaStockFiles(f->text());
                appendRows(listFolderRows(f->text(), today));
            }
        }
    } catch (const ms::StoreError&) {
        QApplication::restoreOverrideCursor();
        showMessage(this, QStringLiteral("No MetaStock Files Found."));
        delete failing;
        showSelectedCount({}, false);
        return;
    }
    showSelectedCount(QStringLiteral("No Securities Selected."), true);
    QApplication::restoreOverrideCursor();
}

void DownloaderDialog::selectionChecked(QTreeWidgetItem* item, int column)
{
    if (m_filling || column != 0)
        return;
    // A folder row carries its state to the securities below it.
    if (item->text(1).isEmpty()) {
        m_filling = true;
        const Qt::CheckState state = item->checkState(0);
        for (int i = ui->ListView1->indexOfTopLevelItem(item) + 1;
             i < ui->ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* next = ui->ListView1->topLevelItem(i);
            if (next->text(1).isEmpty())
                break;
            next->setCheckState(0, state);
        }
        m_filling = false;
    }
    showSelectedCount(selectedText(0), true);
}

void DownloaderDialog::download()
{
    if (ActiveDownload::refuse(this))
        return; // one run at a time
    const DownloadItemList items = buildDownloadList(rows(), Clock::today());
    if (items.isEmpty()) {
        showMessage(this, QStringLiteral("No Securities Selected."));
        return;
    }
    const QDate from = ui->Check2->isChecked() ? ui->DTPicker1->checkedDate(this) : QDate();
    if (ui->Check2->isChecked() && !from.isValid())
        return;
    SharedValues& shared = ::shared();
    shared.DownloadList = items;
    shared.DownloadCurrentQuote = ui->Check1->isChecked();
    shared.DataCorrection = ui->Check2->isChecked();
    if (shared.DataCorrection)
        shared.DataCorrectionFrom = formatLocaleDate(dateToDateNumber(from));
    accept();
    // The run starts once this window is gone, from the event loop; it counts as running from
    // now, so a second Download cannot slip in before it starts.
    m_progress = new DownloadProgressDialog(parentWidget());
    const QPointer<DownloadProgressDialog> run = m_progress;
    ActiveDownload::begin(m_progress, [run] {
        if (run)
            run->CancelRequested = true;
    });
    connect(m_progress, &QObject::destroyed, &ActiveDownload::instance(),
            [owner = m_progress] { ActiveDownload::end(owner); });
    QTimer::singleShot(0, m_progress, [p = m_progress] {
        p->startUp();
        ActiveDownload::end(p);
    });
}

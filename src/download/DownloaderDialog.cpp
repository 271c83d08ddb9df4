// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloaderDialog.h"

#include "DownloadProgressDialog.h"
#include "ui_DownloaderDialog.h"

#include "common/Clock.h"
#include "common/DataFolders.h"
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

DownloaderDialog::DownloaderDialog(const DownloadRun& previous, QWidget* parent)
    : QDialog(parent), ui(new Ui::DownloaderDialog), m_loadTimer(new QTimer(this))
{
    ui->setupUi(this);
    m_loadTimer->setObjectName(QStringLiteral("loadTimer"));
    ui->browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->addFolderButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->removeFolderButton->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ui->securityList->setColumnWidth(0, 220);
    ui->securityList->setColumnWidth(1, 110);

    centreOnScreen(this);
    setMainStatusText(QStringLiteral("Download Listing."));
    ui->dataCorrectionCheck->setChecked(previous.correction);
    ui->currentQuoteCheck->setChecked(previous.currentQuote);
    ui->fromDatePicker->setDate(Clock::today());

    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(100);
    connect(m_loadTimer, &QTimer::timeout, this, &DownloaderDialog::loadFolders);
    m_loadTimer->start();

    // Enter in the Folder box adds the folder; it does not start a download.
    ui->folderEdit->installEventFilter(this);
    ui->folderEdit->setMinimumWidth(320);
    connect(ui->folderEdit, &QLineEdit::textChanged, ui->folderEdit,
            [this](const QString& t) { ui->folderEdit->setToolTip(t); });
    connect(ui->browseButton, &QToolButton::clicked, this, &DownloaderDialog::browse);
    connect(ui->addFolderButton, &QToolButton::clicked, this, &DownloaderDialog::addFolder);
    connect(ui->removeFolderButton, &QToolButton::clicked, this, &DownloaderDialog::removeFolder);
    connect(ui->clearAllButton, &QPushButton::clicked, this, &DownloaderDialog::clearAll);
    connect(ui->downloadButton, &QPushButton::clicked, this, &DownloaderDialog::download);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->folderList, &QListWidget::itemChanged, this, &DownloaderDialog::folderChecked);
    connect(ui->securityList, &QTreeWidget::itemChanged, this, &DownloaderDialog::selectionChecked);
}

DownloaderDialog::~DownloaderDialog()
{
    delete ui;
}

void DownloaderDialog::loadFolders()
{
    m_loadTimer->stop();
    QStringList folders;
    try {
        SymbolDatabase db;
        folders = db.readFolders();
    } catch (const SymbolDbError&) {
        // The list starts empty; the window works without it.
    }
    m_filling = true;
    for (const QString& f : folders) {
        auto* item = new QListWidgetItem(f, ui->folderList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
    const QStringList tick = std::exchange(m_tickOnLoad, {});
    for (const QString& wanted : tick) {
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < ui->folderList->count() && !row; ++i)
            if (sameFolder(ui->folderList->item(i)->text(), wanted))
                row = ui->folderList->item(i);
        if (!row) {
            m_filling = true;
            row = new QListWidgetItem(wanted.trimmed(), ui->folderList);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Unchecked);
            m_filling = false;
        }
        if (row->checkState() != Qt::Checked)
            row->setCheckState(Qt::Checked); // lists its securities
    }
    if (!tick.isEmpty())
        ui->downloadButton->setFocus(); // Enter downloads them
}

void DownloaderDialog::saveFolders()
{
    QStringList folders;
    for (int i = 0; i < ui->folderList->count(); ++i)
        folders << ui->folderList->item(i)->text().trimmed();
    try {
        SymbolDatabase db;
        db.replaceFolders(folders);
    } catch (const SymbolDbError&) {
        // Not saved: the list stays as it was last time.
    }
}

bool DownloaderDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->folderEdit && event->type() == QEvent::KeyPress) {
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
    ui->folderEdit->setText(browseForFolder(this, QStringLiteral("Browse For Folder")));
}

void DownloaderDialog::addFolder()
{
    const QString folder = ui->folderEdit->text().trimmed();
    if (folder.isEmpty())
        return;
    for (int i = 0; i < ui->folderList->count(); ++i) {
        if (ui->folderList->item(i)->text().trimmed() == folder) {
            showMessage(this, QStringLiteral("Already Exists."));
            return;
        }
    }
    m_filling = true;
    auto* item = new QListWidgetItem(folder, ui->folderList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    m_filling = false;
}

void DownloaderDialog::removeFolder()
{
    QListWidgetItem* item = ui->folderList->currentItem();
    if (!item || !item->isSelected())
        return;
    delete item;
    if (ui->folderList->count() == 0)
        ui->securityList->clear();
}

void DownloaderDialog::clearAll()
{
    ui->folderList->clear();
    ui->securityList->clear();
    ui->selectedCountLabel->setText(QStringLiteral("No Securities Selected."));
    ui->folderEdit->setFocus();
}

void DownloaderDialog::appendRows(const SelectionRows& rows)
{
    m_filling = true;
    for (const SelectionRow& r : rows) {
        auto* item = new QTreeWidgetItem(ui->securityList, {r.text, r.symbol, r.lastDate});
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
    for (int i = 0; i < ui->securityList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui->securityList->topLevelItem(i);
        out.append(
            {item->text(0), item->text(1), item->text(2), item->checkState(0) == Qt::Checked});
    }
    return out;
}

void DownloaderDialog::showSelectedCount(const QString& zeroText, bool reset)
{
    const int n = countSelected(rows());
    if (n > 0)
        ui->selectedCountLabel->setText(selectedText(n));
    else if (reset)
        ui->selectedCountLabel->setText(zeroText);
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
            ui->securityList->clear();
            for (int i = 0; i < ui->folderList->count(); ++i) {
                QListWidgetItem* f = ui->folderList->item(i);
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
        for (int i = ui->securityList->indexOfTopLevelItem(item) + 1;
             i < ui->securityList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* next = ui->securityList->topLevelItem(i);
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
    QList<RunItem> items = buildDownloadList(rows(), Clock::today());
    if (items.isEmpty()) {
        showMessage(this, QStringLiteral("No Securities Selected."));
        return;
    }
    const QDate from =
        ui->dataCorrectionCheck->isChecked() ? ui->fromDatePicker->checkedDate(this) : QDate();
    if (ui->dataCorrectionCheck->isChecked() && !from.isValid())
        return;
    m_run = DownloadRun::fromSettings();
    readDatabaseSettings(m_run);
    m_run.items = std::move(items);
    m_run.currentQuote = ui->currentQuoteCheck->isChecked();
    m_run.correction = ui->dataCorrectionCheck->isChecked();
    m_run.correctFrom = from;
    accept();
    // The run starts once this window is gone, from the event loop; it counts as running from
    // now, so a second Download cannot slip in before it starts.
    m_progress = new DownloadProgressDialog(m_run, parentWidget());
    const QPointer<DownloadProgressDialog> run = m_progress;
    ActiveDownload::begin(m_progress, [run] {
        if (run)
            run->requestCancel();
    });
    connect(m_progress, &QObject::destroyed, &ActiveDownload::instance(),
            [owner = m_progress] { ActiveDownload::end(owner); });
    QTimer::singleShot(0, m_progress, [p = m_progress] {
        p->startUp();
        ActiveDownload::end(p);
    });
}

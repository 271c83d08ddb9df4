// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenSecurityDialog.h"

#include "ui_OpenSecurityDialog.h"

#include "common/AppPaths.h"
#include "common/LocaleDates.h"
#include "common/SharedValues.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/RecentMenu.h"

#include <QKeyEvent>
#include <QStyle>

OpenSecurityDialog::OpenSecurityDialog(Opener opener, bool chartMode, QWidget* parent)
    : QDialog(parent), ui(new Ui::OpenSecurityDialog), m_opener(std::move(opener)),
      m_chartMode(chartMode)
{
    ui->setupUi(this);
    ui->browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->securityList->setColumnWidth(0, 240);
    ui->folderEdit->installEventFilter(this);
    ui->securityList->installEventFilter(this);
    connect(ui->browseButton, &QToolButton::clicked, this, &OpenSecurityDialog::browse);
    connect(ui->openButton, &QPushButton::clicked, this, &OpenSecurityDialog::openSecurity);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->securityList, &QTreeWidget::itemClicked, this, &OpenSecurityDialog::pickRow);
    connect(ui->securityList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        pickRow(item);
        openSecurity();
    });
    centreOnScreen(this);

    const QString last = shared().LastDataFolder.trimmed();
    ui->folderEdit->setText(last.isEmpty() ? AppPaths::installDir() : last);
    listFolder(false);
    if (ui->securityList->topLevelItemCount() > 0) {
        ui->securityList->setCurrentItem(ui->securityList->topLevelItem(0));
        pickRow(ui->securityList->topLevelItem(0));
    }
}

OpenSecurityDialog::~OpenSecurityDialog()
{
    delete ui;
}

void OpenSecurityDialog::listFolder(bool reportFailure)
{
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(ui->folderEdit->text().trimmed().toStdString());
        ui->securityList->clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        while (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            auto* row = new QTreeWidgetItem(ui->securityList,
                                            {QString::fromStdString(reader.SecurityName()),
                                             QString::fromStdString(reader.SecuritySymbol()),
                                             QString::fromStdString(reader.SecurityFileName()),
                                             formatLocaleDate(reader.SecurityLastDate())});
            row->setIcon(0, icon);
        }
        // The Security box follows the folder now listed: a name from another folder would not
        // open here.
        if (QTreeWidgetItem* first = ui->securityList->topLevelItem(0)) {
            ui->securityList->setCurrentItem(first);
            pickRow(first);
        } else {
            ui->securityEdit->clear();
        }
    } catch (const ms::StoreError& e) {
        if (reportFailure)
            showMessage(this, QString::fromStdString(e.what()));
    }
}

void OpenSecurityDialog::pickRow(QTreeWidgetItem* item)
{
    if (item)
        ui->securityEdit->setText(item->text(0).trimmed());
}

void OpenSecurityDialog::browse()
{
    const QString chosen = browseForFolder(this, QStringLiteral("Browse For Folder"));
    if (!chosen.isEmpty())
        ui->folderEdit->setText(chosen);
    listFolder(true);
}

bool OpenSecurityDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == ui->folderEdit && enter) {
            listFolder(true);
            return true;
        }
        if (watched == ui->securityList && (enter || !key->text().isEmpty())) {
            pickRow(ui->securityList->currentItem());
            if (enter) {
                openSecurity();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OpenSecurityDialog::openSecurity()
{
    const QString untrimmed = ui->securityEdit->text();
    const QString name = untrimmed.trimmed();
    const QString folder = ui->folderEdit->text().trimmed();
    if (name.isEmpty()) {
        showMessage(this, QStringLiteral("No Security Selected."));
        return;
    }
    QString symbol;
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(folder.toStdString());
        reader.OpenSecurityByName(name.toStdString());
        symbol = QString::fromStdString(reader.SecuritySymbol());
        reader.CloseCurrentSecurity();
        reader.CloseDirectory();
    } catch (const ms::StoreError& e) {
        showMessage(this, QString::fromStdString(e.what()));
        return;
    }
    // The recent entry only for a security that opened, so it never points nowhere.
    QList<RecentSecurity>& recent = shared().RecentSecurities;
    const bool known = std::any_of(recent.begin(), recent.end(),
                                   [&](const RecentSecurity& r) { return r.Name == name; });
    if (!known) {
        recent.append({name, folder});
        addRecentMenuItem(QStringLiteral("&%1 %2").arg(recent.size()).arg(untrimmed));
    }
    hide();
    accept();
    shared().LastOpenedFolder = folder;
    if (m_opener)
        m_opener(folder, name, symbol, m_chartMode);
}

void OpenSecurityDialog::done(int result)
{
    shared().LastDataFolder = ui->folderEdit->text().trimmed();
    QDialog::done(result);
}

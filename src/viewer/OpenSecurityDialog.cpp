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
    ui->Command4->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->ListView1->setColumnWidth(0, 240);
    ui->Text2->installEventFilter(this);
    ui->ListView1->installEventFilter(this);
    connect(ui->Command4, &QToolButton::clicked, this, &OpenSecurityDialog::browse);
    connect(ui->Command1, &QPushButton::clicked, this, &OpenSecurityDialog::openSecurity);
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ListView1, &QTreeWidget::itemClicked, this, &OpenSecurityDialog::pickRow);
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        pickRow(item);
        openSecurity();
    });
    centreOnScreen(this);

    const QString last = shared().LastDataFolder.trimmed();
    ui->Text2->setText(last.isEmpty() ? AppPaths::installDir() : last);
    listFolder(false);
    if (ui->ListView1->topLevelItemCount() > 0) {
        ui->ListView1->setCurrentItem(ui->ListView1->topLevelItem(0));
        pickRow(ui->ListView1->topLevelItem(0));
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
        reader.OpenDirectory(ui->Text2->text().trimmed().toStdString());
        ui->ListView1->clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
        while (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            auto* row = new QTreeWidgetItem(ui->ListView1,
                                            {QString::fromStdString(reader.SecurityName()),
                                             QString::fromStdString(reader.SecuritySymbol()),
                                             QString::fromStdString(reader.SecurityFileName()),
                                             formatLocaleDate(reader.SecurityLastDate())});
            row->setIcon(0, icon);
        }
        // The Security box follows the folder now listed: a name from another folder would not
        // open here.
        if (QTreeWidgetItem* first = ui->ListView1->topLevelItem(0)) {
            ui->ListView1->setCurrentItem(first);
            pickRow(first);
        } else {
            ui->Text1->clear();
        }
    } catch (const ms::StoreError& e) {
        if (reportFailure)
            showMessage(this, QString::fromStdString(e.what()));
    }
}

void OpenSecurityDialog::pickRow(QTreeWidgetItem* item)
{
    if (item)
        ui->Text1->setText(item->text(0).trimmed());
}

void OpenSecurityDialog::browse()
{
    const QString chosen = browseForFolder(this, QStringLiteral("Browse For Folder"));
    if (!chosen.isEmpty())
        ui->Text2->setText(chosen);
    listFolder(true);
}

bool OpenSecurityDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == ui->Text2 && enter) {
            listFolder(true);
            return true;
        }
        if (watched == ui->ListView1 && (enter || !key->text().isEmpty())) {
            pickRow(ui->ListView1->currentItem());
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
    const QString untrimmed = ui->Text1->text();
    const QString name = untrimmed.trimmed();
    const QString folder = ui->Text2->text().trimmed();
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
    shared().LastDataFolder = ui->Text2->text().trimmed();
    QDialog::done(result);
}

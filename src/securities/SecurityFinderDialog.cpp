// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecurityFinderDialog.h"

#include "SecurityFinder.h"
#include "ui_SecurityFinderDialog.h"

#include "common/SharedValues.h"
#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/UpperCase.h"

#include <QFileInfo>
#include <QStyle>

SecurityFinderDialog::SecurityFinderDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SecurityFinderDialog)
{
    ui->setupUi(this);
    QFont bold = ui->resultCountLabel->font();
    bold.setBold(true);
    ui->resultCountLabel->setFont(bold);
    ui->browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->resultList->setColumnWidth(0, 220);
    makeUpperCase(ui->patternEdit);
    ui->folderEdit->setText(shared().LastOpenedFolder);
    connect(ui->browseButton, &QToolButton::clicked, this, [this] {
        ui->folderEdit->setText(browseForFolder(this, QStringLiteral("Browse Folder")).trimmed());
    });
    connect(ui->searchButton, &QPushButton::clicked, this, &SecurityFinderDialog::search);
    connect(ui->resultList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The data file's folder holds the security: the main window opens its datasheet.
        m_chosen = {QFileInfo(item->data(2, Qt::UserRole).toString()).absolutePath(),
                    item->text(0).trimmed(), item->text(1).trimmed()};
        accept();
    });
    connect(ui->patternEdit, &QLineEdit::returnPressed, this, &SecurityFinderDialog::search);
    connect(ui->closeButton, &QPushButton::clicked, this, [this] {
        const QString folder = ui->folderEdit->text().trimmed();
        if (!folder.isEmpty())
            shared().LastOpenedFolder = folder;
        reject();
    });
    centreOnScreen(this);
}

SecurityFinderDialog::~SecurityFinderDialog()
{
    delete ui;
}

void SecurityFinderDialog::search()
{
    const QString folder = ui->folderEdit->text().trimmed();
    if (folder.isEmpty()) {
        showMessage(this, QStringLiteral("Search Folder Not Provide."));
        ui->folderEdit->setFocus();
        return;
    }
    ui->resultList->clear();
    SecurityFinder finder;
    finder.showFindProgress(true);
    finder.includeSubfolders(ui->includeSubfoldersCheck->isChecked());
    finder.setFindMessage(QStringLiteral("Finding....."));
    int found = 0;
    auto addRow = [&] {
        auto* item = new QTreeWidgetItem(
            ui->resultList, {finder.foundName(), finder.foundSymbol(), finder.foundFileName()});
        item->setData(2, Qt::UserRole, finder.foundFileName());
        ++found;
    };
    auto showCount = [&] {
        ui->resultCountLabel->setText(found ? QStringLiteral("Search Results : %1 found").arg(found)
                                            : QStringLiteral("Search Results : nothing found"));
    };
    try {
        finder.findFirst(ui->patternEdit->text().trimmed(), folder);
        addRow();
        for (;;) {
            finder.findNext();
            addRow();
        }
    } catch (const FinderError& e) {
        if (e.number() == 1603)
            finder.endFind(); // the end of the matches, quietly
    }
    showCount();
}

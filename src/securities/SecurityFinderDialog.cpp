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
    QFont bold = ui->Label4->font();
    bold.setBold(true);
    ui->Label4->setFont(bold);
    ui->Command3->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->ListView1->setColumnWidth(0, 220);
    makeUpperCase(ui->Text1);
    ui->Text2->setText(shared().LastOpenedFolder);
    connect(ui->Command3, &QToolButton::clicked, this, [this] {
        ui->Text2->setText(browseForFolder(this, QStringLiteral("Browse Folder")).trimmed());
    });
    connect(ui->Command1, &QPushButton::clicked, this, &SecurityFinderDialog::search);
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // The data file's folder holds the security: the main window opens its datasheet.
        m_chosen = {QFileInfo(item->data(2, Qt::UserRole).toString()).absolutePath(),
                    item->text(0).trimmed(), item->text(1).trimmed()};
        accept();
    });
    connect(ui->Text1, &QLineEdit::returnPressed, this, &SecurityFinderDialog::search);
    connect(ui->Command2, &QPushButton::clicked, this, [this] {
        const QString folder = ui->Text2->text().trimmed();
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
    const QString folder = ui->Text2->text().trimmed();
    if (folder.isEmpty()) {
        showMessage(this, QStringLiteral("Search Folder Not Provide."));
        ui->Text2->setFocus();
        return;
    }
    ui->ListView1->clear();
    SecurityFinder finder;
    finder.showFindProgress(true);
    finder.includeSubfolders(ui->Check1->isChecked());
    finder.setFindMessage(QStringLiteral("Finding....."));
    int found = 0;
    auto addRow = [&] {
        auto* item = new QTreeWidgetItem(
            ui->ListView1, {finder.foundName(), finder.foundSymbol(), finder.foundFileName()});
        item->setData(2, Qt::UserRole, finder.foundFileName());
        ++found;
    };
    auto showCount = [&] {
        ui->Label4->setText(found ? QStringLiteral("Search Results : %1 found").arg(found)
                                  : QStringLiteral("Search Results : nothing found"));
    };
    try {
        finder.findFirst(ui->Text1->text().trimmed(), folder);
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

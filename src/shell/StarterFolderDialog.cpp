// SPDX-License-Identifier: GPL-3.0-or-later
#include "StarterFolderDialog.h"

#include "ui_StarterFolderDialog.h"

#include "ui/Centre.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QStyle>

StarterFolderDialog::StarterFolderDialog(const StarterChoice& choice, QWidget* parent)
    : QDialog(parent), ui(new Ui::StarterFolderDialog)
{
    ui->setupUi(this);
    ui->Command1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->Text1->setText(defaultStarterName());
    ui->Text2->setText(defaultStarterLocation());
    ui->Text2->setMinimumWidth(360);
    QStringList names;
    for (const SymbolRow& s : choice.securities)
        names << s.security;
    ui->Label3->setText(
        QStringLiteral("It gets these daily securities of %1, with ten years to download:\n%2")
            .arg(choice.market, names.join(QStringLiteral(", "))));
    centreOnScreen(this);
    connect(ui->Command1, &QToolButton::clicked, this, [this] {
        const QString chosen = browseForFolder(this, QStringLiteral("Browse For Folder"));
        if (!chosen.isEmpty())
            ui->Text2->setText(chosen);
    });
    connect(ui->Command2, &QPushButton::clicked, this, &StarterFolderDialog::ok);
    connect(ui->Command3, &QPushButton::clicked, this, &QDialog::reject);
}

StarterFolderDialog::~StarterFolderDialog()
{
    delete ui;
}

void StarterFolderDialog::ok()
{
    const QString name = ui->Text1->text().trimmed();
    QString location = ui->Text2->text().trimmed();
    if (location == u"~" || location.startsWith(u"~/"))
        location = QDir::homePath() + location.mid(1);
    if (name.isEmpty() || location.isEmpty()) {
        showMessage(this, QStringLiteral("Please give the folder's name and location."));
        return;
    }
    if (name.contains(u'/') || name == u"." || name == u"..") {
        showMessage(this, QStringLiteral("The name is one folder's name, without \"/\"."));
        ui->Text1->setFocus();
        return;
    }
    if (QDir::isRelativePath(location)) {
        showMessage(this, QStringLiteral("The location is a full path, such as %1.")
                              .arg(defaultStarterLocation()));
        ui->Text2->setFocus();
        return;
    }
    m_folder = QDir::cleanPath(location + u'/' + name);
    accept();
}

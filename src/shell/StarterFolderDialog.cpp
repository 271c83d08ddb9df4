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
    ui->browseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->nameEdit->setText(defaultStarterName());
    ui->locationEdit->setText(defaultStarterLocation());
    ui->locationEdit->setMinimumWidth(360);
    QStringList names;
    for (const SymbolRow& s : choice.securities)
        names << s.security;
    ui->contentsLabel->setText(
        QStringLiteral("It gets these daily securities of %1, with ten years to download:\n%2")
            .arg(choice.market, names.join(QStringLiteral(", "))));
    centreOnScreen(this);
    connect(ui->browseButton, &QToolButton::clicked, this, [this] {
        const QString chosen = browseForFolder(this, QStringLiteral("Browse For Folder"));
        if (!chosen.isEmpty())
            ui->locationEdit->setText(chosen);
    });
    connect(ui->okButton, &QPushButton::clicked, this, &StarterFolderDialog::ok);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

StarterFolderDialog::~StarterFolderDialog()
{
    delete ui;
}

void StarterFolderDialog::ok()
{
    const QString name = ui->nameEdit->text().trimmed();
    QString location = ui->locationEdit->text().trimmed();
    if (location == u"~" || location.startsWith(u"~/"))
        location = QDir::homePath() + location.mid(1);
    if (name.isEmpty() || location.isEmpty()) {
        showMessage(this, QStringLiteral("Please give the folder's name and location."));
        return;
    }
    if (name.contains(u'/') || name == u"." || name == u"..") {
        showMessage(this, QStringLiteral("The name is one folder's name, without \"/\"."));
        ui->nameEdit->setFocus();
        return;
    }
    if (QDir::isRelativePath(location)) {
        showMessage(this, QStringLiteral("The location is a full path, such as %1.")
                              .arg(defaultStarterLocation()));
        ui->locationEdit->setFocus();
        return;
    }
    m_folder = QDir::cleanPath(location + u'/' + name);
    accept();
}

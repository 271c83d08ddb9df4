// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateFromListDialog.h"

#include "download/ListCreation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A box with a Browse button beside it, under one label.
QWidget* withBrowse(QLineEdit* edit, QPushButton* browse)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return row;
}

} // namespace

CreateFromListDialog::CreateFromListDialog(const QString& lastDataFolder, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CreateFromListDialog"));
    setWindowTitle(QStringLiteral("Create From List"));
    m_folder = new QLineEdit(lastDataFolder);
    m_folder->setObjectName(QStringLiteral("folderEdit"));
    m_list = new QLineEdit;
    m_list->setObjectName(QStringLiteral("listEdit"));
    m_list->setPlaceholderText(QStringLiteral("one symbol a line, or a CSV with a Symbol column"));
    auto* folderBrowse = new QPushButton(QStringLiteral("Browse..."));
    folderBrowse->setObjectName(QStringLiteral("folderBrowseButton"));
    auto* listBrowse = new QPushButton(QStringLiteral("Browse..."));
    listBrowse->setObjectName(QStringLiteral("listBrowseButton"));
    // Return in a box creates, it does not browse.
    folderBrowse->setAutoDefault(false);
    listBrowse->setAutoDefault(false);
    m_online = new QCheckBox(QStringLiteral("Look up names online when the symbol data has none"));
    m_online->setObjectName(QStringLiteral("onlineCheck"));
    m_online->setChecked(true);
    m_outcome = new QPlainTextEdit;
    m_outcome->setObjectName(QStringLiteral("outcomeEdit"));
    m_outcome->setReadOnly(true);

    auto* form = new QFormLayout;
    auto* folderLabel = new QLabel(QStringLiteral("&Folder:"));
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setBuddy(m_folder);
    auto* listLabel = new QLabel(QStringLiteral("&List of symbols:"));
    listLabel->setObjectName(QStringLiteral("listLabel"));
    listLabel->setBuddy(m_list);
    form->addRow(folderLabel, withBrowse(m_folder, folderBrowse));
    form->addRow(listLabel, withBrowse(m_list, listBrowse));
    form->addRow(QString(), m_online);
    auto* outcomeLabel = new QLabel(QStringLiteral("&Outcome:"));
    outcomeLabel->setObjectName(QStringLiteral("outcomeLabel"));
    outcomeLabel->setBuddy(m_outcome);

    auto* buttons = new QDialogButtonBox;
    m_create = buttons->addButton(QStringLiteral("&Create"), QDialogButtonBox::AcceptRole);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setDefault(true);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(outcomeLabel);
    layout->addWidget(m_outcome, 1);
    layout->addWidget(buttons);
    resize(560, 420);

    connect(folderBrowse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Folder"), m_folder->text());
        if (!dir.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(dir));
    });
    connect(listBrowse, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("List of symbols"), m_list->text(),
                                         QStringLiteral("Lists (*.txt *.csv);;All files (*)"));
        if (!file.isEmpty())
            m_list->setText(QDir::toNativeSeparators(file));
    });
    connect(m_create, &QPushButton::clicked, this, &CreateFromListDialog::create);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString CreateFromListDialog::dataFolder() const
{
    return m_folder->text().trimmed();
}

void CreateFromListDialog::create()
{
    QStringList lines;
    const QString folder = dataFolder();
    QFile file(m_list->text().trimmed());
    if (folder.isEmpty()) {
        lines << QStringLiteral("Choose the folder to create the securities in.");
    } else if (m_list->text().trimmed().isEmpty()) {
        lines << QStringLiteral("Choose the file that lists the symbols.");
    } else if (!file.open(QIODevice::ReadOnly)) {
        lines << QStringLiteral("%1 cannot be read: %2").arg(file.fileName(), file.errorString());
    } else {
        setCursor(Qt::WaitCursor);
        const ListCreation::Result r = ListCreation::create(
            folder, QString::fromUtf8(file.readAll()), 0, m_online->isChecked());
        unsetCursor();
        const QStringList& notes = r.notes;
        if (!r.listProblem.isEmpty()) {
            lines << QStringLiteral("The list cannot be read, nothing was created: ") +
                         r.listProblem;
        } else if (!r.done()) {
            lines << QStringLiteral("Nothing was created: ") + r.error;
        } else {
            const SymbolListPlan& plan = r.plan;
            lines << QStringLiteral("%1 created, %2 already in the folder, %3 not found.")
                         .arg(plan.create.size())
                         .arg(plan.existing.size())
                         .arg(plan.unknown.size());
            if (!plan.unknown.isEmpty())
                lines << QStringLiteral("Not found, not created: ") +
                             plan.unknown.join(QStringLiteral(", "));
            for (const SymbolListPlan::Create& c : plan.create)
                lines << QStringLiteral("%1\tcreated\t%2").arg(c.symbol, c.name);
            for (const QString& s : plan.existing)
                lines << s + QStringLiteral("\talready in the folder");
        }
        for (const QString& n : notes)
            lines << QStringLiteral("Note: ") + n;
    }
    m_outcome->setPlainText(lines.join(u'\n'));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckDataDialog.h"

#include "FolderDataCheck.h"

#include "common/LocaleDates.h"
#include "store/StoreError.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A date cell that sorts by the date, not by its text.
QTableWidgetItem* dateItem(qint32 dateNumber)
{
    auto* item = new QTableWidgetItem;
    if (dateNumber > 0)
        item->setData(Qt::DisplayRole, dateNumberToDate(dateNumber));
    return item;
}

} // namespace

CheckDataDialog::CheckDataDialog(const QString& folder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckDataDialog"));
    setWindowTitle(QStringLiteral("Check Data"));
    m_folder = new QLineEdit(folder);
    m_folder->setObjectName(QStringLiteral("folderEdit"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(QStringLiteral("folderBrowseButton"));
    browse->setAutoDefault(false); // Return in the Folder box checks, it does not browse
    auto* checkButton = new QPushButton(QStringLiteral("C&heck"));
    checkButton->setObjectName(QStringLiteral("checkButton"));
    checkButton->setDefault(true);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_folder, 1);
    rowLayout->addWidget(browse);
    rowLayout->addWidget(checkButton);
    auto* folderLabel = new QLabel(QStringLiteral("&Folder:"));
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setBuddy(m_folder);
    auto* form = new QFormLayout;
    form->addRow(folderLabel, row);

    m_findings = new QTableWidget(0, 5);
    m_findings->setObjectName(QStringLiteral("findingList"));
    m_findings->setHorizontalHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("Date"),
                                           QStringLiteral("To"), QStringLiteral("Kind"),
                                           QStringLiteral("Detail")});
    m_findings->horizontalHeader()->setStretchLastSection(true);
    m_findings->verticalHeader()->hide();
    m_findings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_findings->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_findings->setSortingEnabled(true);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closeButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_findings, 1);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    resize(760, 480);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Folder"), m_folder->text());
        if (!dir.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(dir));
    });
    connect(checkButton, &QPushButton::clicked, this, &CheckDataDialog::check);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString CheckDataDialog::folder() const
{
    return m_folder->text().trimmed();
}

void CheckDataDialog::check()
{
    m_findings->setSortingEnabled(false);
    m_findings->setRowCount(0);
    if (folder().isEmpty()) {
        m_summary->setText(QStringLiteral("Choose the folder to check."));
        return;
    }
    FolderDataCheck result;
    try {
        setCursor(Qt::WaitCursor);
        result = FolderDataCheck::run(folder());
        unsetCursor();
    } catch (const ms::StoreError& e) {
        unsetCursor();
        m_summary->setText(QStringLiteral("%1 cannot be checked: %2")
                               .arg(folder(), QString::fromStdString(e.what())));
        return;
    }
    m_findings->setRowCount(int(result.findings.size()));
    for (int i = 0; i < result.findings.size(); ++i) {
        const Finding& f = result.findings[i];
        m_findings->setItem(i, 0, new QTableWidgetItem(f.symbol));
        m_findings->setItem(i, 1, dateItem(f.date));
        m_findings->setItem(i, 2, dateItem(f.end));
        m_findings->setItem(i, 3, new QTableWidgetItem(Finding::kindName(f.kind)));
        m_findings->setItem(i, 4, new QTableWidgetItem(f.detail));
    }
    m_findings->setSortingEnabled(true);
    m_findings->sortByColumn(0, Qt::AscendingOrder);
    m_findings->resizeColumnsToContents();
    QString summary = QStringLiteral("%1 securities checked, %2 findings.")
                          .arg(result.checked)
                          .arg(result.findings.size());
    if (!result.problems.isEmpty())
        summary += u'\n' + result.problems.join(u'\n');
    m_summary->setText(summary);
}

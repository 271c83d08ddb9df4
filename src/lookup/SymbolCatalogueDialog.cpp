// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolCatalogueDialog.h"

#include "ui_SymbolCatalogueDialog.h"

#include "common/Clock.h"
#include "ui/Centre.h"
#include "ui/OpenFileDialog.h"

#include <iterator>

SymbolCatalogueDialog::SymbolCatalogueDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SymbolCatalogueDialog)
{
    ui->setupUi(this);
    const int widths[] = {100, 300, 90, 50, 60, 110, 80, 170};
    for (int c = 0; c < int(std::size(widths)); ++c)
        ui->resultList->setColumnWidth(c, widths[c]);
    connect(ui->searchEdit, &QLineEdit::textChanged, this, &SymbolCatalogueDialog::showMatches);
    connect(ui->importButton, &QPushButton::clicked, this, &SymbolCatalogueDialog::importDirectory);
    connect(ui->closeButton, &QPushButton::clicked, this, &SymbolCatalogueDialog::reject);
    ui->statusLabel->setText(m_search.summary());
    ui->importButton->setEnabled(m_search.problem().isEmpty());
    centreOnScreen(this);
}

SymbolCatalogueDialog::~SymbolCatalogueDialog()
{
    delete ui;
}

void SymbolCatalogueDialog::showMatches()
{
    const QList<CatalogueEntry> rows = m_search.search(ui->searchEdit->text());
    ui->resultList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const CatalogueEntry& e : rows)
        items << new QTreeWidgetItem(QStringList{e.symbol, e.name, e.exchange, e.type, e.currency,
                                                 e.isin, e.listedAs, e.origin,
                                                 e.delisted.toString(Qt::ISODate)});
    ui->resultList->addTopLevelItems(items);
    if (!m_search.problem().isEmpty())
        ui->statusLabel->setText(m_search.problem());
}

void SymbolCatalogueDialog::importDirectory()
{
    const QString path =
        browseForOpenFile(this, QStringLiteral("Import an Exchange Directory"),
                          QStringLiteral("Exchange directories (*.txt *.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    const QString done = m_search.importFile(path, Clock::today());
    ui->statusLabel->setText(done + u'\n' + m_search.summary());
    showMatches();
}

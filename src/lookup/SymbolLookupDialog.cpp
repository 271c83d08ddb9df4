// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolLookupDialog.h"

#include "AddSecurityDialog.h"
#include "ui_SymbolLookupDialog.h"

#include "symboldb/SymbolDatabase.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"

#include <QKeyEvent>

namespace {

void addRow(QTreeWidget* list, const SymbolRow& r)
{
    new QTreeWidgetItem(list, {r.security, r.symbol, r.exchange});
}

} // namespace

SymbolLookupDialog::SymbolLookupDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SymbolLookupDialog)
{
    ui->setupUi(this);
    // A bold heading over a list in the normal weight (the weight is set explicitly on the list,
    // or it would inherit the heading's).
    QFont bold = ui->securitiesGroup->font();
    bold.setBold(true);
    ui->securitiesGroup->setFont(bold);
    QFont normal = font();
    normal.setBold(false);
    ui->securityList->setFont(normal);
    ui->securityList->setColumnWidth(0, 300);
    ui->securityList->setColumnWidth(1, 140);
    // The exchange box only offers its entries: typed keys (which would jump between entries)
    // are swallowed.
    ui->exchangeCombo->installEventFilter(this);

    connect(ui->exchangeCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            filter();
    });
    connect(ui->securityList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            ui->selectedSecurityEdit->setText(item->text(0).trimmed());
    });
    connect(ui->securityList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !m_multi)
            ui->securityList->setCurrentItem(item); // the row double-clicked is the one chosen
        ok();
    });
    connect(ui->okButton, &QPushButton::clicked, this, &SymbolLookupDialog::ok);
    connect(ui->newButton, &QPushButton::clicked, this, &SymbolLookupDialog::openNew);
    connect(ui->closeButton, &QPushButton::clicked, this, &SymbolLookupDialog::reject);
    frmlookupload();
}

SymbolLookupDialog::~SymbolLookupDialog()
{
    delete ui;
}

void SymbolLookupDialog::setMultiSelect(bool on)
{
    m_multi = on;
    ui->securityList->setSelectionMode(on ? QAbstractItemView::MultiSelection
                                          : QAbstractItemView::SingleSelection);
}

bool SymbolLookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->exchangeCombo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Arrow keys and the popup keys still choose an entry; text keys do nothing.
        if (!static_cast<QKeyEvent*>(event)->text().trimmed().isEmpty() && key != Qt::Key_Return &&
            key != Qt::Key_Enter && key != Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SymbolLookupDialog::frmlookupload()
{
    centreOnScreen(this);
    m_loading = true;
    ui->exchangeCombo->clear();
    ui->securityList->clear();
    try {
        SymbolDatabase db;
        const QList<SymbolRow> rows = db.allSymbolsByExchange();
        ui->exchangeCombo->addItem(QStringLiteral("All"));
        QString previous;
        for (const SymbolRow& r : rows) {
            addRow(ui->securityList, r);
            if (r.exchange != previous)
                ui->exchangeCombo->addItem(r.exchange);
            previous = r.exchange;
        }
    } catch (const SymbolDbError&) {
        // The lookup opens with what could be read; the user sees an empty list.
        m_loading = false;
        return;
    }
    m_loading = false;
    ui->exchangeCombo->setCurrentIndex(0);
    filter();
}

void SymbolLookupDialog::filter()
{
    const QString exchange = ui->exchangeCombo->currentText().trimmed();
    QList<SymbolRow> rows;
    try {
        SymbolDatabase db;
        rows = exchange == u"All" ? db.allSymbolsByExchange() : db.symbolsOfExchange(exchange);
    } catch (const SymbolDbError& e) {
        showMessage(this, e.description(), MsgIcon::Exclamation); // the list stays as it was
        return;
    }
    ui->securityList->clear();
    for (const SymbolRow& r : rows)
        addRow(ui->securityList, r);
}

void SymbolLookupDialog::clearMulti()
{
    m_selection.clear();
}

void SymbolLookupDialog::ok()
{
    QTreeWidget* list = ui->securityList;
    if (list->topLevelItemCount() == 0) {
        selectedName.clear();
        if (m_multi)
            clearMulti();
    } else if (!m_multi) {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        if (selected.isEmpty()) {
            selectedName.clear();
        } else {
            selectedName = selected.first()->text(0).trimmed();
            selectedSymbol = selected.first()->text(1).trimmed();
        }
    } else {
        clearMulti();
        // List order, not the order of clicking.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            if (!item->isSelected())
                continue;
            m_selection.append({item->text(0).trimmed(), item->text(1).trimmed()});
        }
    }
    accept();
}

void SymbolLookupDialog::reject()
{
    selectedName.clear();
    if (m_multi)
        clearMulti();
    QDialog::reject();
}

void SymbolLookupDialog::openNew()
{
    AddSecurityDialog add(this);
    runModal(add);
}

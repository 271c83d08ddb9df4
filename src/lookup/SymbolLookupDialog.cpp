// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolLookupDialog.h"

#include "AddSecurityDialog.h"
#include "ui_SymbolLookupDialog.h"

#include "common/SharedValues.h"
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
    QFont bold = ui->Frame1->font();
    bold.setBold(true);
    ui->Frame1->setFont(bold);
    QFont normal = font();
    normal.setBold(false);
    ui->ListView1->setFont(normal);
    ui->ListView1->setColumnWidth(0, 300);
    ui->ListView1->setColumnWidth(1, 140);
    // The exchange box only offers its entries: typed keys (which would jump between entries)
    // are swallowed.
    ui->Combo1->installEventFilter(this);

    connect(ui->Combo1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            filter();
    });
    connect(ui->ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            ui->Text1->setText(item->text(0).trimmed());
    });
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !m_multi)
            ui->ListView1->setCurrentItem(item); // the row double-clicked is the one chosen
        ok();
    });
    connect(ui->Command1, &QPushButton::clicked, this, &SymbolLookupDialog::ok);
    connect(ui->Command2, &QPushButton::clicked, this, &SymbolLookupDialog::openNew);
    connect(ui->Command3, &QPushButton::clicked, this, &SymbolLookupDialog::reject);
    frmlookupload();
}

SymbolLookupDialog::~SymbolLookupDialog()
{
    delete ui;
}

void SymbolLookupDialog::setMultiSelect(bool on)
{
    m_multi = on;
    ui->ListView1->setSelectionMode(on ? QAbstractItemView::MultiSelection
                                       : QAbstractItemView::SingleSelection);
}

bool SymbolLookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Combo1 && event->type() == QEvent::KeyPress) {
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
    ui->Combo1->clear();
    ui->ListView1->clear();
    try {
        SymbolDatabase db;
        const QList<SymbolRow> rows = db.allSymbolsByExchange();
        ui->Combo1->addItem(QStringLiteral("All"));
        QString previous;
        for (const SymbolRow& r : rows) {
            addRow(ui->ListView1, r);
            if (r.exchange != previous)
                ui->Combo1->addItem(r.exchange);
            previous = r.exchange;
        }
    } catch (const SymbolDbError&) {
        // The lookup opens with what could be read; the user sees an empty list.
        m_loading = false;
        return;
    }
    m_loading = false;
    ui->Combo1->setCurrentIndex(0);
    filter();
}

void SymbolLookupDialog::filter()
{
    const QString exchange = ui->Combo1->currentText().trimmed();
    QList<SymbolRow> rows;
    try {
        SymbolDatabase db;
        rows = exchange == u"All" ? db.allSymbolsByExchange() : db.symbolsOfExchange(exchange);
    } catch (const SymbolDbError& e) {
        showMessage(this, e.description(), MsgIcon::Exclamation); // the list stays as it was
        return;
    }
    ui->ListView1->clear();
    for (const SymbolRow& r : rows)
        addRow(ui->ListView1, r);
}

void SymbolLookupDialog::clearMulti()
{
    shared().SelectedNames.clear();
    shared().SelectedSymbols.clear();
}

void SymbolLookupDialog::ok()
{
    QTreeWidget* list = ui->ListView1;
    if (list->topLevelItemCount() == 0) {
        SelectedName.clear();
        if (m_multi)
            clearMulti();
    } else if (!m_multi) {
        const QList<QTreeWidgetItem*> selected = list->selectedItems();
        if (selected.isEmpty()) {
            SelectedName.clear();
        } else {
            SelectedName = selected.first()->text(0).trimmed();
            SelectedSymbol = selected.first()->text(1).trimmed();
        }
    } else {
        clearMulti();
        // List order, not the order of clicking.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            if (!item->isSelected())
                continue;
            shared().SelectedNames << item->text(0).trimmed();
            shared().SelectedSymbols << item->text(1).trimmed();
        }
    }
    accept();
}

void SymbolLookupDialog::reject()
{
    SelectedName.clear();
    if (m_multi)
        clearMulti();
    QDialog::reject();
}

void SymbolLookupDialog::openNew()
{
    AddSecurityDialog add(this);
    runModal(add);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "SymbolLookupDialog.h"

#include "AddSecurityDialog.h"
#include "CatalogueSearch.h"
#include "ui_SymbolLookupDialog.h"

#include "quotes/SymbolSearch.h"

#include "symboldb/SymbolDatabase.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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
    ui->securityList->setColumnWidth(0, 270);
    ui->securityList->setColumnWidth(1, 110);
    ui->securityList->setColumnWidth(2, 100);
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
    m_find = new QLineEdit;
    m_find->setObjectName(QStringLiteral("findEdit"));
    m_find->setPlaceholderText(QStringLiteral("symbol, a word of the name, or ISIN"));
    m_searchOnline = new QPushButton(QStringLiteral("Search &Online"));
    m_searchOnline->setObjectName(QStringLiteral("searchOnlineButton"));
    m_searchOnline->setAutoDefault(false);
    auto* findRow = new QWidget;
    auto* findLayout = new QHBoxLayout(findRow);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->addWidget(m_find, 1);
    findLayout->addWidget(m_searchOnline);
    auto* findLabel = new QLabel(QStringLiteral("&Find"));
    findLabel->setObjectName(QStringLiteral("findLabel"));
    findLabel->setBuddy(m_find);
    ui->fields->addRow(findLabel, findRow);
    m_searchNote = new QLabel;
    m_searchNote->setObjectName(QStringLiteral("searchNoteLabel"));
    m_searchNote->setWordWrap(true);
    m_searchNote->hide();
    ui->fields->addRow(QString(), m_searchNote);
    ui->securityList->setColumnCount(4);
    ui->securityList->headerItem()->setText(3, QStringLiteral("From"));
    connect(m_find, &QLineEdit::textChanged, this, &SymbolLookupDialog::findLocal);
    connect(m_searchOnline, &QPushButton::clicked, this, &SymbolLookupDialog::searchOnline);
    connect(ui->okButton, &QPushButton::clicked, this, &SymbolLookupDialog::ok);
    connect(ui->newButton, &QPushButton::clicked, this, &SymbolLookupDialog::openNew);
    connect(ui->closeButton, &QPushButton::clicked, this, &SymbolLookupDialog::reject);
    frmlookupload();
}

SymbolLookupDialog::~SymbolLookupDialog()
{
    delete ui;
}

namespace {

QList<SymbolMatch> catalogueMatches(CatalogueSearch& catalogue, const QString& text)
{
    QList<SymbolMatch> out;
    for (const CatalogueEntry& e : catalogue.search(text))
        out.append({e.symbol, e.name, e.exchange, e.type, SymbolSearch::Local});
    return out;
}

void showMatches(QTreeWidget* list, const QList<SymbolMatch>& matches)
{
    list->clear();
    for (const SymbolMatch& m : matches)
        new QTreeWidgetItem(list, {m.name, m.symbol, m.exchange, m.origin});
}

} // namespace

void SymbolLookupDialog::findLocal(const QString& text)
{
    m_searchNote->hide();
    if (text.trimmed().isEmpty()) {
        filter();
        return;
    }
    // Held open while the window is: a search a keystroke.
    if (!m_catalogue)
        m_catalogue = std::make_unique<CatalogueSearch>();
    const QList<SymbolMatch> matches = catalogueMatches(*m_catalogue, text.trimmed());
    showMatches(ui->securityList, matches);
    if (!m_catalogue->problem().isEmpty()) {
        m_searchNote->setText(m_catalogue->problem());
        m_searchNote->show();
    }
}

void SymbolLookupDialog::searchOnline()
{
    const QString text = m_find->text().trimmed();
    if (text.isEmpty()) {
        m_searchNote->setText(QStringLiteral("Type a symbol or a name to search for."));
        m_searchNote->show();
        return;
    }
    if (!m_catalogue)
        m_catalogue = std::make_unique<CatalogueSearch>();
    setCursor(Qt::WaitCursor);
    const SymbolSearch::Result result = SymbolSearch::search(
        SymbolSearch::requestFromSettings(text, catalogueMatches(*m_catalogue, text), true));
    unsetCursor();
    showMatches(ui->securityList, result.matches);
    m_searchNote->setText(result.notes.isEmpty()
                              ? QStringLiteral("%1 found.").arg(result.matches.size())
                              : result.notes.join(u'\n') +
                                    QStringLiteral("\nThe symbol data's matches are listed."));
    m_searchNote->show();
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

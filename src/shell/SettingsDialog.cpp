// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsDialog.h"

#include "ui_SettingsDialog.h"

#include "common/SettingsStore.h"
#include "quotes/QuoteSources.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {
const QString App = QStringLiteral("Tarnwick");
const QString Options = QStringLiteral("Options");
const QString TipsKey = QStringLiteral("Show Tips at Startup");
} // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : SettingsDialog(QuoteSources::all(), parent) {}

SettingsDialog::SettingsDialog(const QList<QuoteSourceInfo>& keySources, QWidget* parent)
    : QDialog(parent), m_keys(keySources), ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);
    connect(ui->threadsSlider, &QSlider::valueChanged, this,
            [this](int v) { ui->threadCountLabel->setText(QString::number(v)); });
    connect(ui->okButton, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });
    connect(ui->applyButton, &QPushButton::clicked, this, &SettingsDialog::apply);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    bool ok = false;
    const int tips =
        SettingsStore::get(App, Options, TipsKey, QStringLiteral("1")).trimmed().toInt(&ok);
    ui->loadTipsCheck->setChecked(!(ok && tips == 0));
    showSources();
    connect(ui->sourceUpButton, &QPushButton::clicked, this, [this] { moveSource(-1); });
    connect(ui->sourceDownButton, &QPushButton::clicked, this, [this] { moveSource(1); });
    showKeyRows();
    ui->adjustForSplitsCheck->setChecked(Config::adjustForSplits());

    try {
        m_db = std::make_unique<SymbolDatabase>();
        const DownloadSettings s = m_db->readSettings();
        ui->weekendQuotesCheck->setChecked(s.s1 == 1);
        ui->threadsSlider->setValue(s.s2);
        ui->threadCountLabel->setText(QString::number(ui->threadsSlider->value()));
    } catch (const SymbolDbError& e) {
        m_db.reset();
        ui->weekendGroup->setEnabled(false);
        ui->threadsGroup->setEnabled(false);
        m_pendingMessage =
            QStringLiteral("The download settings cannot be read or changed:\n") + e.description();
    }
    centreOnScreen(this);
    if (!m_pendingMessage.isEmpty() && !isVisible())
        QTimer::singleShot(0, this, &SettingsDialog::showPendingMessage);
}

void SettingsDialog::showKeyRows()
{
    // A stored key is never put back into its box: the box only takes a new one.
    QWidget* previous = ui->sourceDownButton;
    for (int i = 0; i < m_keys.rows().size(); ++i) {
        const AccountKeyForm::Row& row = m_keys.rows().at(i);
        auto* label = new QLabel(row.label, ui->sourceGroup);
        label->setObjectName(row.labelName());
        auto* edit = new QLineEdit(ui->sourceGroup);
        edit->setObjectName(row.editName());
        edit->setEchoMode(QLineEdit::Password);
        edit->setPlaceholderText(m_keys.placeholder(i));
        label->setBuddy(edit);
        auto* remove = new QPushButton(QStringLiteral("Remove"), ui->sourceGroup);
        remove->setObjectName(row.removeButtonName());
        ui->accountKeyGrid->addWidget(label, i, 0);
        ui->accountKeyGrid->addWidget(edit, i, 1);
        ui->accountKeyGrid->addWidget(remove, i, 2);
        // Tab goes through the key boxes where they sit: after the sources' buttons.
        setTabOrder(previous, edit);
        setTabOrder(edit, remove);
        previous = remove;
        connect(edit, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_keys.setTyped(i, text); });
        connect(remove, &QPushButton::clicked, this, [this, i, edit] {
            m_keys.remove(i);
            edit->clear();
            edit->setPlaceholderText(m_keys.placeholder(i));
        });
        m_keyEdits << edit;
    }
}

void SettingsDialog::showSources()
{
    // The sources in use first, in their order, then the others.
    const QStringList used = Config::quoteSources();
    QStringList order = used;
    for (const QString& s : QuoteSources::names())
        if (!order.contains(s))
            order << s;
    ui->sourceList->clear();
    for (const QString& s : order) {
        auto* item = new QListWidgetItem(QuoteSources::find(s)->caption, ui->sourceList);
        item->setData(Qt::UserRole, s);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(used.contains(s) ? Qt::Checked : Qt::Unchecked);
    }
    ui->sourceList->setCurrentRow(0);
}

void SettingsDialog::moveSource(int by)
{
    const int row = ui->sourceList->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ui->sourceList->count())
        return;
    QListWidgetItem* item = ui->sourceList->takeItem(row);
    ui->sourceList->insertItem(to, item);
    ui->sourceList->setCurrentRow(to);
}

QStringList SettingsDialog::tickedSources() const
{
    QStringList sources;
    for (int i = 0; i < ui->sourceList->count(); ++i)
        if (ui->sourceList->item(i)->checkState() == Qt::Checked)
            sources << ui->sourceList->item(i)->data(Qt::UserRole).toString();
    return sources;
}

void SettingsDialog::showPendingMessage()
{
    // Said over the window once it is on screen, not at the screen's corner before it shows.
    if (m_pendingMessage.isEmpty())
        return;
    showMessage(this, std::exchange(m_pendingMessage, QString()), MsgIcon::Exclamation);
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

void SettingsDialog::apply()
{
    if (m_db) {
        const qint16 weekend = ui->weekendQuotesCheck->isChecked() ? 1 : 0;
        try {
            m_db->writeSettings({weekend, ui->threadsSlider->value()});
        } catch (const SymbolDbError& e) {
            showMessage(this, e.description(), MsgIcon::Exclamation);
        }
    }
    const QString services = QStringLiteral("Services");
    const QStringList sources = tickedSources();
    if (sources.isEmpty()) {
        showMessage(this,
                    QStringLiteral("Tick at least one quote source: the sources are not changed."),
                    MsgIcon::Exclamation);
    } else {
        SettingsStore::save(App, services, QStringLiteral("Sources"), sources.join(u','));
        // The list says it all now; the older single choice would only mislead a reader.
        SettingsStore::Remove(App, services, QStringLiteral("Source"));
    }
    m_keys.save();
    for (int i = 0; i < m_keyEdits.size(); ++i) {
        m_keyEdits[i]->clear();
        m_keyEdits[i]->setPlaceholderText(m_keys.placeholder(i));
    }
    SettingsStore::save(App, Options, TipsKey,
                        ui->loadTipsCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    SettingsStore::save(App, QStringLiteral("Download"), QStringLiteral("AdjustForSplits"),
                        ui->adjustForSplitsCheck->isChecked() ? QStringLiteral("1")
                                                              : QStringLiteral("0"));
}

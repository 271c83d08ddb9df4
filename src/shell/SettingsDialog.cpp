// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsDialog.h"

#include "ui_SettingsDialog.h"

#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "quotes/QuoteSources.h"
#include "quotes/TiingoSource.h"
#include "symboldb/SymbolDatabase.h"
#include "ui/Centre.h"
#include "ui/MessageBox.h"

#include <QTimer>

#include <utility>

namespace {
const QString App = QStringLiteral("Tarnwick");
const QString Options = QStringLiteral("Options");
const QString TipsKey = QStringLiteral("Show Tips at Startup");
} // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SettingsDialog)
{
    ui->setupUi(this);
    ui->Frame1_Threads->setObjectName(QStringLiteral("Frame1")); // both frames carry that name
    connect(ui->Slider1, &QSlider::valueChanged, this,
            [this](int v) { ui->Label1->setText(QString::number(v)); });
    connect(ui->Command1, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });
    connect(ui->Command2, &QPushButton::clicked, this, &SettingsDialog::apply);
    connect(ui->Command3, &QPushButton::clicked, this, &QDialog::reject);

    bool ok = false;
    const int tips =
        SettingsStore::get(App, Options, TipsKey, QStringLiteral("1")).trimmed().toInt(&ok);
    ui->Check2->setChecked(!(ok && tips == 0));
    showSources();
    connect(ui->cmdSourceUp, &QPushButton::clicked, this, [this] { moveSource(-1); });
    connect(ui->cmdSourceDown, &QPushButton::clicked, this, [this] { moveSource(1); });
    // A stored token is never put back into the field: the field only takes a new one.
    ui->txtTiingoToken->setPlaceholderText(Config::quoteSourceSetting(tokenKey()).isEmpty()
                                               ? QStringLiteral("none: the source is skipped")
                                               : QStringLiteral("stored (type to replace)"));
    connect(ui->cmdClearTiingoToken, &QPushButton::clicked, this, [this] {
        ui->txtTiingoToken->clear();
        ui->txtTiingoToken->setPlaceholderText(QStringLiteral("removed when applied"));
        m_removeToken = true;
    });
    connect(ui->txtTiingoToken, &QLineEdit::textEdited, this, [this] { m_removeToken = false; });
    ui->chkAdjustForSplits->setChecked(Config::adjustForSplits());

    try {
        m_db = std::make_unique<SymbolDatabase>();
        const DownloadSettings s = m_db->readSettings();
        ui->Check1->setChecked(s.s1 == 1);
        ui->Slider1->setValue(s.s2);
        ui->Label1->setText(QString::number(ui->Slider1->value()));
    } catch (const SymbolDbError& e) {
        m_db.reset();
        ui->Frame1->setEnabled(false);
        ui->Frame1_Threads->setEnabled(false);
        m_pendingMessage =
            QStringLiteral("The download settings cannot be read or changed:\n") + e.description();
    }
    centreOnScreen(this);
    if (!m_pendingMessage.isEmpty() && !isVisible())
        QTimer::singleShot(0, this, &SettingsDialog::showPendingMessage);
}

QString SettingsDialog::tokenKey()
{
    return TiingoSource::description().accountKey.key;
}

void SettingsDialog::showSources()
{
    // The sources in use first, in their order, then the others.
    const QStringList used = Config::quoteSources();
    QStringList order = used;
    for (const QString& s : QuoteSources::names())
        if (!order.contains(s))
            order << s;
    ui->lstSources->clear();
    for (const QString& s : order) {
        auto* item = new QListWidgetItem(QuoteSources::find(s)->caption, ui->lstSources);
        item->setData(Qt::UserRole, s);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(used.contains(s) ? Qt::Checked : Qt::Unchecked);
    }
    ui->lstSources->setCurrentRow(0);
}

void SettingsDialog::moveSource(int by)
{
    const int row = ui->lstSources->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ui->lstSources->count())
        return;
    QListWidgetItem* item = ui->lstSources->takeItem(row);
    ui->lstSources->insertItem(to, item);
    ui->lstSources->setCurrentRow(to);
}

QStringList SettingsDialog::tickedSources() const
{
    QStringList sources;
    for (int i = 0; i < ui->lstSources->count(); ++i)
        if (ui->lstSources->item(i)->checkState() == Qt::Checked)
            sources << ui->lstSources->item(i)->data(Qt::UserRole).toString();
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
        const qint16 weekend = ui->Check1->isChecked() ? 1 : 0;
        try {
            m_db->writeSettings({weekend, ui->Slider1->value()});
            shared().DownloadWeekendQuotes = weekend;
            shared().DownloadThreads = ui->Slider1->value();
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
    const QString token = ui->txtTiingoToken->text().trimmed();
    if (!token.isEmpty()) {
        SettingsStore::save(App, services, tokenKey(), token);
        ui->txtTiingoToken->clear();
        ui->txtTiingoToken->setPlaceholderText(QStringLiteral("stored (type to replace)"));
    } else if (m_removeToken) {
        SettingsStore::Remove(App, services, tokenKey());
        ui->txtTiingoToken->setPlaceholderText(QStringLiteral("none: the source is skipped"));
    }
    m_removeToken = false;
    SettingsStore::save(App, Options, TipsKey,
                        ui->Check2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    SettingsStore::save(App, QStringLiteral("Download"), QStringLiteral("AdjustForSplits"),
                        ui->chkAdjustForSplits->isChecked() ? QStringLiteral("1")
                                                            : QStringLiteral("0"));
}

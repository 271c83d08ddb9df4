#include "frmSettings.h"

#include "ui_frmSettings.h"

#include "common/SettingsStore.h"
#include "common/SharedValues.h"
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

frmSettings::frmSettings(QWidget* parent) : QDialog(parent), ui(new Ui::frmSettings)
{
    ui->setupUi(this);
    ui->Frame1_Threads->setObjectName(QStringLiteral("Frame1")); // both frames carry that name
    connect(ui->Slider1, &QSlider::valueChanged, this,
            [this](int v) { ui->Label1->setText(QString::number(v)); });
    connect(ui->Command1, &QPushButton::clicked, this, [this] {
        apply();
        accept();
    });
    connect(ui->Command2, &QPushButton::clicked, this, &frmSettings::apply);
    connect(ui->Command3, &QPushButton::clicked, this, &QDialog::reject);

    bool ok = false;
    const int tips =
        SettingsStore::Get(App, Options, TipsKey, QStringLiteral("1")).trimmed().toInt(&ok);
    ui->Check2->setChecked(!(ok && tips == 0));
    ui->cboSource->setCurrentIndex(Config::QuoteSource() == u"classic" ? 1 : 0);
    ui->chkAdjustForSplits->setChecked(Config::AdjustForSplits());

    try {
        m_db = std::make_unique<SymbolDatabase>();
        const DownloadSettings s = m_db->ReadSettings();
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
    CentreOnScreen(this);
    if (!m_pendingMessage.isEmpty() && !isVisible())
        QTimer::singleShot(0, this, &frmSettings::showPendingMessage);
}

void frmSettings::showPendingMessage()
{
    // Said over the window once it is on screen, not at the screen's corner before it shows.
    if (m_pendingMessage.isEmpty())
        return;
    ShowMessage(this, std::exchange(m_pendingMessage, QString()), MsgIcon::Exclamation);
}

frmSettings::~frmSettings()
{
    delete ui;
}

void frmSettings::apply()
{
    if (m_db) {
        const qint16 weekend = ui->Check1->isChecked() ? 1 : 0;
        try {
            m_db->WriteSettings({weekend, ui->Slider1->value()});
            Shared().DownloadWeekendQuotes = weekend;
            Shared().DownloadThreads = ui->Slider1->value();
        } catch (const SymbolDbError& e) {
            ShowMessage(this, e.description(), MsgIcon::Exclamation);
        }
    }
    SettingsStore::Save(App, QStringLiteral("Services"), QStringLiteral("Source"),
                        ui->cboSource->currentIndex() == 1 ? QStringLiteral("classic")
                                                           : QStringLiteral("chart"));
    SettingsStore::Save(App, Options, TipsKey,
                        ui->Check2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    SettingsStore::Save(App, QStringLiteral("Download"), QStringLiteral("AdjustForSplits"),
                        ui->chkAdjustForSplits->isChecked() ? QStringLiteral("1")
                                                            : QStringLiteral("0"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmTip.h"

#include "ui_frmTip.h"

#include "common/AppPaths.h"
#include "common/SettingsStore.h"
#include "ui/Centre.h"
#include "ui/ModalDialog.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

namespace {
QString tipsSetting()
{
    return SettingsStore::Get(QStringLiteral("Tarnwick"), QStringLiteral("Options"),
                              QStringLiteral("Show Tips at Startup"), QStringLiteral("1"));
}
} // namespace

frmTip::frmTip(QWidget* parent) : QDialog(parent), ui(new Ui::frmTip)
{
    ui->setupUi(this);
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cmdNextTip, &QPushButton::clicked, this, &frmTip::pickTip);
    connect(ui->chkLoadTipsAtStartup, &QCheckBox::toggled, this, [](bool on) {
        SettingsStore::Save(QStringLiteral("Tarnwick"), QStringLiteral("Options"),
                            QStringLiteral("Show Tips at Startup"),
                            on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    bool ok = false;
    const int flag = tipsSetting().trimmed().toInt(&ok);
    if (ok && flag == 0) {
        m_closedAtLoad = true;
        return;
    }
    ui->chkLoadTipsAtStartup->setChecked(false);
    ui->chkLoadTipsAtStartup->setChecked(true); // stores "1" again, as a change does
    if (!LoadTips(AppPaths::TipsFile()))
        ui->lblTipText->setText(
            QStringLiteral("That the TIP.TXT file was not found? \r\n\r\nCreate a text file named "
                           "TIP.TXT using NotePad with 1 tip per line. Then place it in the same "
                           "directory as the application. "));
    CentreOnScreen(this);
}

frmTip::~frmTip()
{
    delete ui;
}

bool frmTip::LoadTips(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    while (!in.atEnd())
        m_tips << in.readLine();
    pickTip();
    return true;
}

void frmTip::pickTip()
{
    if (m_tips.isEmpty())
        return;
    m_index = QRandomGenerator::global()->bounded(m_tips.size());
    DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip()
{
    if (!m_tips.isEmpty() && m_index >= 0)
        ui->lblTipText->setText(m_tips.at(m_index));
}

void ShowTipOfTheDay(QWidget* parent)
{
    frmTip tip(parent);
    if (!tip.closedAtLoad())
        RunModal(tip);
}

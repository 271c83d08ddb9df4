// SPDX-License-Identifier: GPL-3.0-or-later
#include "TipDialog.h"

#include "ui_TipDialog.h"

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
    return SettingsStore::get(QStringLiteral("Tarnwick"), QStringLiteral("Options"),
                              QStringLiteral("Show Tips at Startup"), QStringLiteral("1"));
}
} // namespace

TipDialog::TipDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TipDialog)
{
    ui->setupUi(this);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->nextTipButton, &QPushButton::clicked, this, &TipDialog::pickTip);
    connect(ui->loadTipsCheck, &QCheckBox::toggled, this, [](bool on) {
        SettingsStore::save(QStringLiteral("Tarnwick"), QStringLiteral("Options"),
                            QStringLiteral("Show Tips at Startup"),
                            on ? QStringLiteral("1") : QStringLiteral("0"));
    });

    bool ok = false;
    const int flag = tipsSetting().trimmed().toInt(&ok);
    if (ok && flag == 0) {
        m_closedAtLoad = true;
        return;
    }
    ui->loadTipsCheck->setChecked(false);
    ui->loadTipsCheck->setChecked(true); // stores "1" again, as a change does
    if (!loadTips(AppPaths::tipsFile()))
        ui->tipLabel->setText(
            QStringLiteral("That the TIP.TXT file was not found? \r\n\r\nCreate a text file named "
                           "TIP.TXT using NotePad with 1 tip per line. Then place it in the same "
                           "directory as the application. "));
    centreOnScreen(this);
}

TipDialog::~TipDialog()
{
    delete ui;
}

bool TipDialog::loadTips(const QString& path)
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

void TipDialog::pickTip()
{
    if (m_tips.isEmpty())
        return;
    m_index = QRandomGenerator::global()->bounded(m_tips.size());
    displayCurrentTip();
}

void TipDialog::displayCurrentTip()
{
    if (!m_tips.isEmpty() && m_index >= 0)
        ui->tipLabel->setText(m_tips.at(m_index));
}

void showTipOfTheDay(QWidget* parent)
{
    TipDialog tip(parent);
    if (!tip.closedAtLoad())
        runModal(tip);
}

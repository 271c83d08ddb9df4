// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class TipDialog;
}

// Tip of the day: a random line of TIP.TXT in the installation folder.
class TipDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TipDialog(QWidget* parent = nullptr);
    ~TipDialog() override;

    // Reads one tip per line and shows a random one; false when the file is missing.
    bool loadTips(const QString& path);
    void displayCurrentTip();
    // The user turned tips off: the window closes at once and never shows.
    bool closedAtLoad() const { return m_closedAtLoad; }

    const QStringList& tips() const { return m_tips; }

private:
    void pickTip();

    Ui::TipDialog* ui;
    QStringList m_tips;
    qsizetype m_index = -1;
    bool m_closedAtLoad = false;
};

// Shows the tip window modally unless tips are turned off.
void showTipOfTheDay(QWidget* parent);

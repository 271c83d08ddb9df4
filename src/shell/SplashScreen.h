// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QProgressBar;
class QTimer;

// The splash: shown first, it opens the main window after about three seconds.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    // The main window it opened (null before).
    QWidget* mainWindow() const { return m_main; }

private:
    void tick();

    QProgressBar* m_progressBar;
    QTimer* m_progressTimer;
    qint16 m_ticks = 0;
    QWidget* m_main = nullptr;
};

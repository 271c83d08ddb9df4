// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplashScreen.h"

#include "common/Clock.h"

#include "MainWindow.h"
#include "ui/Centre.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_progress(new QProgressBar(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    auto* title = new QLabel(
        QStringLiteral("<h1>Tarnwick</h1><p>End-of-day prices for MetaStock folders</p>"), this);
    title->setAlignment(Qt::AlignCenter);
    m_progress->setObjectName(QStringLiteral("P"));
    m_progress->setRange(0, 10);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(title);
    layout->addWidget(m_progress);
    resize(420, 260);
    centreOnScreen(this);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(Clock::scaledMs(300));
    connect(m_timer, &QTimer::timeout, this, &SplashScreen::tick);
    m_timer->start();
}

void SplashScreen::tick()
{
    ++m_ticks;
    switch (m_ticks) {
    case 1:
        m_progress->setValue(1);
        break;
    case 3:
        m_progress->setValue(2);
        break;
    case 4:
        m_progress->setValue(3);
        break;
    case 6:
        m_progress->setValue(4);
        break;
    case 8:
        m_progress->setValue(5);
        break;
    case 10: {
        m_progress->setValue(6);
        m_timer->stop();
        auto* main = new MainWindow;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
        m_main = main;
        close();
        break;
    }
    default:
        break;
    }
}

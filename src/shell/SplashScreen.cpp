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
      m_progressBar(new QProgressBar(this)), m_progressTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("iconLabel"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    auto* title = new QLabel(
        QStringLiteral("<h1>Tarnwick</h1><p>End-of-day prices for MetaStock folders</p>"), this);
    title->setAlignment(Qt::AlignCenter);
    m_progressBar->setObjectName(QStringLiteral("startProgressBar"));
    m_progressBar->setRange(0, 10);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(title);
    layout->addWidget(m_progressBar);
    resize(420, 260);
    centreOnScreen(this);

    m_progressTimer->setObjectName(QStringLiteral("progressTimer"));
    m_progressTimer->setInterval(Clock::scaledMs(300));
    connect(m_progressTimer, &QTimer::timeout, this, &SplashScreen::tick);
    m_progressTimer->start();
}

void SplashScreen::tick()
{
    ++m_ticks;
    switch (m_ticks) {
    case 1:
        m_progressBar->setValue(1);
        break;
    case 3:
        m_progressBar->setValue(2);
        break;
    case 4:
        m_progressBar->setValue(3);
        break;
    case 6:
        m_progressBar->setValue(4);
        break;
    case 8:
        m_progressBar->setValue(5);
        break;
    case 10: {
        m_progressBar->setValue(6);
        m_progressTimer->stop();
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

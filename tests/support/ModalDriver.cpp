// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModalDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

void whenModalShows(std::function<void(QWidget*)> drive, QWidget* ignore, int timeoutMs)
{
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QPointer<QWidget> skip(ignore);
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget* modal = QApplication::activeModalWidget();
        const bool found = modal && modal != skip.data() && modal->isVisible();
        if (!found && clock->elapsed() < timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (found)
            drive(modal);
    });
    timer->start(10);
}

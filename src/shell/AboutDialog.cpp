// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutDialog.h"

#include "ui_AboutDialog.h"

#include "common/SettingsStore.h"
#include "ui/Centre.h"
#include "ui/UrlOpener.h"

#include <QApplication>
#include <QMouseEvent>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog)
{
    ui->setupUi(this);
    ui->iconLabel->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    ui->contactLabel->setText(
        QStringLiteral("Questions and reports: the Tarnwick maintainers, through the web site"));
    ui->linkLabel->setText(Config::updatesUrl());
    setLinkColor(QColor(0, 0, 255));
    ui->linkLabel->installEventFilter(this);
    ui->textFrame->installEventFilter(this);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    // Centred at its final size, once the texts have laid it out.
    adjustSize();
    centreOnScreen(this);
    QDialog::showEvent(event);
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::setLinkColor(const QColor& color)
{
    QPalette p = ui->linkLabel->palette();
    p.setColor(QPalette::WindowText, color);
    ui->linkLabel->setPalette(p);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        // Red under the pointer, blue again once it leaves for the surrounding box. The link keeps
        // its moves, or they would reach the box and turn it blue at once.
        const bool overLink = watched == ui->linkLabel;
        setLinkColor(overLink ? QColor(255, 0, 0) : QColor(0, 0, 255));
        if (overLink)
            return true;
    } else if (watched == ui->linkLabel && event->type() == QEvent::Leave) {
        setLinkColor(QColor(0, 0, 255)); // also when the pointer leaves the window from the link
    } else if (watched == ui->linkLabel && event->type() == QEvent::MouseButtonRelease) {
        openUrl(QUrl(Config::updatesUrl())); // no message when it fails
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

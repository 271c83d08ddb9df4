// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowGeometry.h"

#include "common/SettingsStore.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

const QString Section = QStringLiteral("Geometry");

} // namespace

WindowGeometry::WindowGeometry()
{
    qApp->installEventFilter(this);
    // "Exit" ends the program without hiding its windows.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowGeometry::SaveAll);
}

WindowGeometry::~WindowGeometry()
{
    qApp->removeEventFilter(this);
}

bool WindowGeometry::Remembered(const QWidget* window)
{
    if (!window || !window->isWindow() || window->windowFlags() & Qt::FramelessWindowHint)
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    const QString name = window->objectName();
    return name.startsWith(u"frm") || name.startsWith(u"Form");
}

void WindowGeometry::Save(QWidget* window)
{
    SettingsStore::Save(QString::fromLatin1(Config::App), Section, window->objectName(),
                        QString::fromLatin1(window->saveGeometry().toBase64()));
}

bool WindowGeometry::Restore(QWidget* window)
{
    const QString stored =
        SettingsStore::Get(QString::fromLatin1(Config::App), Section, window->objectName());
    if (stored.isEmpty())
        return false;
    const QByteArray geometry = QByteArray::fromBase64(stored.toLatin1());
    return window->restoreGeometry(geometry);
}

void WindowGeometry::SaveAll()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && Remembered(w))
            Save(w);
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        !event->spontaneous()) {
        auto* w = static_cast<QWidget*>(watched);
        if (Remembered(w)) {
            if (type == QEvent::Show)
                Restore(w);
            else
                Save(w);
        }
    }
    return QObject::eventFilter(watched, event);
}

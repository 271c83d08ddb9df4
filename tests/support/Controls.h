#pragma once

#include <QObject>
#include <QtGlobal>

// The control of a window by its objectName; a missing one ends the test run loudly.
template <class T>
T* child(QObject* window, const char* name)
{
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

// The control of a window by its objectName; a missing one ends the test run loudly.
template <class T> T* child(QObject* window, const char* name)
{
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Deletes every window a test left open; menus and other owned windows go with their owner.
inline void deleteTopLevelWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            windows << w;
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

// What a control shows of its role: a button's, label's or action's text (a button without text
// its tip), a box's placeholder, a group's title, any other control its tip.
inline QString shownText(QObject* control)
{
    if (auto* b = qobject_cast<QAbstractButton*>(control))
        return b->text().isEmpty() ? b->toolTip() : b->text();
    if (auto* l = qobject_cast<QLabel*>(control))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(control))
        return e->placeholderText();
    if (auto* g = qobject_cast<QGroupBox*>(control))
        return g->title();
    if (auto* a = qobject_cast<QAction*>(control))
        return a->text();
    if (auto* w = qobject_cast<QWidget*>(control))
        return w->toolTip();
    return {};
}

// The object name of the control a label names, empty when it names none.
inline QString buddyName(QObject* label)
{
    auto* l = qobject_cast<QLabel*>(label);
    return l && l->buddy() ? l->buddy()->objectName() : QString();
}

// The object name of the control laid out just after a widget (right of it in a grid or form),
// empty when none is.
inline QString nameBeside(QWidget* widget, QLayout* layout = nullptr)
{
    if (!layout)
        layout = widget->parentWidget() ? widget->parentWidget()->layout() : nullptr;
    if (!layout)
        return {};
    const int index = layout->indexOf(widget);
    if (index >= 0) {
        QLayoutItem* next = nullptr;
        int row = 0, column = 0, rows = 0, columns = 0;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            next = grid->itemAtPosition(row, column + columns);
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            QFormLayout::ItemRole role;
            form->getItemPosition(index, &row, &role);
            next = role == QFormLayout::LabelRole ? form->itemAt(row, QFormLayout::FieldRole)
                                                  : nullptr;
        } else {
            next = layout->itemAt(index + 1);
        }
        return next && next->widget() ? next->widget()->objectName() : QString();
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            if (const QString name = nameBeside(widget, inner); !name.isEmpty())
                return name;
    return {};
}

// What is wrong with the controls of `window`, "" when nothing: each row is {name, the text it
// shows, the name of the box it labels or ""}. A label stands beside the box it names and, when
// it has a buddy, that box is it; a control that labels nothing has no buddy.
inline QString controlLayoutProblem(QWidget* window, const QList<QStringList>& controls)
{
    for (const QStringList& c : controls) {
        auto* control = window->findChild<QWidget*>(c[0]);
        if (!control)
            return QStringLiteral("no control %1").arg(c[0]);
        if (shownText(control) != c[1])
            return QStringLiteral("%1 shows \"%2\", not \"%3\"")
                .arg(c[0], shownText(control), c[1]);
        const QString buddy = buddyName(control);
        if (c[2].isEmpty()) {
            if (!buddy.isEmpty())
                return QStringLiteral("%1 labels %2").arg(c[0], buddy);
            continue;
        }
        if (nameBeside(control) != c[2])
            return QStringLiteral("%1 stands beside %2, not %3")
                .arg(c[0], nameBeside(control), c[2]);
        if (!buddy.isEmpty() && buddy != c[2])
            return QStringLiteral("%1 labels %2, not %3").arg(c[0], buddy, c[2]);
    }
    return {};
}

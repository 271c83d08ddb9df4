// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>
#include <QStringList>
#include <QWidget>

// The word a control's name ends in for its kind of widget; empty for a kind without a rule.
inline QString controlKind(const QWidget* control)
{
    if (control->inherits("DateBox"))
        return QStringLiteral("DatePicker");
    if (qobject_cast<const QProgressBar*>(control))
        return QStringLiteral("ProgressBar");
    if (qobject_cast<const QSlider*>(control))
        return QStringLiteral("Slider");
    if (qobject_cast<const QCheckBox*>(control))
        return QStringLiteral("Check");
    if (qobject_cast<const QAbstractButton*>(control))
        return QStringLiteral("Button");
    if (qobject_cast<const QLineEdit*>(control))
        return QStringLiteral("Edit");
    if (qobject_cast<const QComboBox*>(control))
        return QStringLiteral("Combo");
    if (qobject_cast<const QAbstractItemView*>(control))
        return QStringLiteral("List");
    if (qobject_cast<const QGroupBox*>(control))
        return QStringLiteral("Group");
    if (qobject_cast<const QLabel*>(control))
        return QStringLiteral("Label");
    if (control->metaObject() == &QFrame::staticMetaObject)
        return QStringLiteral("Frame");
    return {};
}

// The named controls of a window, each as "name Class", and those among them whose name does
// not say its role the agreed way: lowerCamelCase letters without digits, ending in the word for
// its kind ("cancelButton", "symbolEdit"). Group boxes and plain frames are looked into; other
// controls are not, as their insides belong to the widget, not to the window.
struct ControlNames
{
    QStringList all;
    QStringList misnamed;
};

inline ControlNames controlNames(const QWidget* window)
{
    ControlNames out;
    const auto visit = [&out](const auto& self, const QObject* parent) -> void {
        for (const QObject* o : parent->children()) {
            const auto* w = qobject_cast<const QWidget*>(o);
            if (!w || w->isWindow() || w->objectName().isEmpty() ||
                w->objectName().startsWith(u"qt_"))
                continue;
            const QString entry =
                w->objectName() + u' ' + QString::fromLatin1(w->metaObject()->className());
            out.all << entry;
            const QString kind = controlKind(w);
            const QRegularExpression rule(QStringLiteral("^[a-z][A-Za-z]*") + kind + u'$');
            if (kind.isEmpty() || !rule.match(w->objectName()).hasMatch())
                out.misnamed << entry;
            if (qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QFrame::staticMetaObject)
                self(self, w);
        }
    };
    visit(visit, window);
    return out;
}

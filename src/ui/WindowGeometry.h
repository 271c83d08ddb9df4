// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// Remembers the size and place of each of the program's windows in the settings
// (Geometry/<key>) and gives them back the next time a window of that name shows. One object
// watches the whole application, so windows need no code of their own. The program's windows
// are the top-level ones whose object name is in the table of stored keys (the frameless splash
// is not).
class WindowGeometry : public QObject
{
    Q_OBJECT
public:
    WindowGeometry();
    ~WindowGeometry() override;

    static bool remembered(const QWidget* window);
    static void save(QWidget* window);
    // false when nothing usable is stored: the window keeps the place it chose itself.
    static bool restore(QWidget* window);
    // Every visible remembered window, as when the program ends.
    static void saveAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

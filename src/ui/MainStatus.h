// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// The first panel of the main window's status bar, which several windows write to. The main
// window installs a handler; the last text is kept for windows opened before it and for tests.
void setMainStatusText(const QString& text);
QString mainStatusText();
void setMainStatusHandler(std::function<void(const QString&)> handler);

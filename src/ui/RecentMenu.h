// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// The main window's recent-securities menu, which the create and open windows add to.
void addRecentMenuItem(const QString& caption);
void setRecentMenuHandler(std::function<void(const QString&)> handler);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>

#include <functional>

// Opens an address in the user's browser (or a local file in its viewer). false when the desktop
// could not open it. Tests replace the desktop with a handler.
bool openUrl(const QUrl& url);
void setUrlOpenerHandler(std::function<bool(const QUrl&)> handler);

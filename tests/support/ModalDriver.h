// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Drives a modal window that an action is about to open: call whenModalShows() before the
// action; once a modal widget other than `ignore` becomes active, `drive` runs with it (fill
// fields, click buttons, close it). Gives up after `timeoutMs`, long enough for a busy machine.
void whenModalShows(std::function<void(QWidget*)> drive, QWidget* ignore = nullptr,
                    int timeoutMs = 60000);

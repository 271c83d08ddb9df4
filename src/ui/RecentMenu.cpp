// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecentMenu.h"

namespace {
std::function<void(const QString&)> g_handler;
}

void addRecentMenuItem(const QString& caption)
{
    if (g_handler)
        g_handler(caption);
}

void setRecentMenuHandler(std::function<void(const QString&)> handler)
{
    g_handler = std::move(handler);
}

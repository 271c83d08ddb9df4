// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainStatus.h"

namespace {
QString g_text;
std::function<void(const QString&)> g_handler;
} // namespace

void setMainStatusText(const QString& text)
{
    g_text = text;
    if (g_handler)
        g_handler(text);
}

QString mainStatusText()
{
    return g_text;
}

void setMainStatusHandler(std::function<void(const QString&)> handler)
{
    g_handler = std::move(handler);
}

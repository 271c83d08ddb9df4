// SPDX-License-Identifier: GPL-3.0-or-later
#include "UrlOpener.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)> g_handler;
}

bool openUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    if (g_handler)
        return g_handler(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpenerHandler(std::function<bool(const QUrl&)> handler)
{
    g_handler = std::move(handler);
}

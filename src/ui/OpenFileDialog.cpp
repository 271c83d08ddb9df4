// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFileDialog.h"

#include <QFileDialog>

namespace {
OpenFileDialogHandler& handler()
{
    static OpenFileDialogHandler h;
    return h;
}
} // namespace

QString browseForOpenFile(QWidget* owner, const QString& title, const QString& filter)
{
    if (handler())
        return handler()(owner, title);
    return QFileDialog::getOpenFileName(owner, title, QString(), filter);
}

void setOpenFileDialogHandler(OpenFileDialogHandler h)
{
    handler() = std::move(h);
}

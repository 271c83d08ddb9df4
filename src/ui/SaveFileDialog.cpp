// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveFileDialog.h"

#include <QFileDialog>

namespace {
SaveFileDialogHandler& handler()
{
    static SaveFileDialogHandler h;
    return h;
}
} // namespace

QString browseForSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                          const QString& filter)
{
    if (handler())
        return handler()(owner, title, suggested);
    return QFileDialog::getSaveFileName(owner, title, suggested, filter);
}

void setSaveFileDialogHandler(SaveFileDialogHandler h)
{
    handler() = std::move(h);
}

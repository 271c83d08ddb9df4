// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>

namespace {
FolderDialogHandler& handler()
{
    static FolderDialogHandler h;
    return h;
}
FoldersDialogHandler& severalHandler()
{
    static FoldersDialogHandler h;
    return h;
}
} // namespace

QString cleanChosenFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString p = QDir::toNativeSeparators(QDir::cleanPath(path));
    // Drop one trailing separator, but keep a bare root: "" would read as a cancel.
    if (p.size() > 1 && p.endsWith(QDir::separator()))
        p.chop(1);
    return p;
}

QString browseForFolder(QWidget* owner, const QString& title)
{
    QString chosen;
    if (handler())
        chosen = handler()(owner, title);
    else
        chosen = QFileDialog::getExistingDirectory(owner, title, QDir::homePath(),
                                                   QFileDialog::ShowDirsOnly);
    return cleanChosenFolder(chosen);
}

void setFolderDialogHandler(FolderDialogHandler h)
{
    handler() = std::move(h);
}

QStringList browseForFolders(QWidget* owner, const QString& title)
{
    QStringList chosen;
    if (severalHandler()) {
        chosen = severalHandler()(owner, title);
    } else {
        // The desktop's own folder dialogs take one folder; Qt's own takes several once its
        // views allow it.
        QFileDialog dialog(owner, title, QDir::homePath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        for (const char* view : {"listView", "treeView"})
            if (auto* v = dialog.findChild<QAbstractItemView*>(QLatin1String(view)))
                v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.selectedFiles();
    }
    QStringList out;
    for (const QString& c : chosen)
        if (const QString clean = cleanChosenFolder(c); !clean.isEmpty() && !out.contains(clean))
            out << clean;
    return out;
}

void setFoldersDialogHandler(FoldersDialogHandler h)
{
    severalHandler() = std::move(h);
}

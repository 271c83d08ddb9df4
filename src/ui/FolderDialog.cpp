#include "FolderDialog.h"

#include <QDir>
#include <QFileDialog>

namespace {
FolderDialogHandler& handler()
{
    static FolderDialogHandler h;
    return h;
}
} // namespace

QString CleanChosenFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString p = QDir::toNativeSeparators(QDir::cleanPath(path));
    // Drop one trailing separator, but keep a bare root: "" would read as a cancel.
    if (p.size() > 1 && p.endsWith(QDir::separator()))
        p.chop(1);
    return p;
}

QString BrowseForFolder(QWidget* owner, const QString& title)
{
    QString chosen;
    if (handler())
        chosen = handler()(owner, title);
    else
        chosen = QFileDialog::getExistingDirectory(owner, title, QDir::homePath(),
                                                   QFileDialog::ShowDirsOnly);
    return CleanChosenFolder(chosen);
}

void SetFolderDialogHandler(FolderDialogHandler h)
{
    handler() = std::move(h);
}

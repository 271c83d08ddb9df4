// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadFolders.h"

#include "common/DataFolders.h"

#include <QFileInfo>

#include <algorithm>

QString FolderChange::text() const
{
    switch (kind) {
    case Added:
        return QStringLiteral("added ") + folder;
    case AlreadyListed:
        return QStringLiteral("already listed: ") + folder;
    case Removed:
        return QStringLiteral("removed ") + folder;
    case NotListed:
        return folder + QStringLiteral(": not in the list");
    case Missing:
        return folder + QStringLiteral(": no such folder");
    case NotAFolder:
        return folder + QStringLiteral(": not a folder");
    case NotMetaStock:
        return folder + QStringLiteral(": no MetaStock files (MASTER, EMASTER or XMASTER)");
    }
    return folder;
}

namespace {

bool names(const QString& entry, const QString& given)
{
    return entry.trimmed() == given.trimmed() || sameFolder(entry, given);
}

} // namespace

QList<FolderChange> rememberDownloadFolders(SymbolDatabase& db, const QStringList& folders)
{
    QList<FolderChange> changes;
    db.changeFolders([&](const QStringList& listed) {
        changes.clear(); // as often as the change is made
        QStringList out = listed;
        for (const QString& given : folders) {
            const QFileInfo info(given.trimmed());
            FolderChange c{given.trimmed(), FolderChange::Added};
            if (!info.exists())
                c.kind = FolderChange::Missing;
            else if (!info.isDir())
                c.kind = FolderChange::NotAFolder;
            else if (!isMetaStockFolder(info.filePath()))
                c.kind = FolderChange::NotMetaStock;
            else {
                c.folder = canonicalFolder(given);
                const bool listedAlready = std::any_of(
                    out.begin(), out.end(), [&](const QString& e) { return names(e, c.folder); });
                if (listedAlready)
                    c.kind = FolderChange::AlreadyListed;
                else
                    out << c.folder;
            }
            changes << c;
        }
        return out;
    });
    return changes;
}

QList<FolderChange> forgetDownloadFolders(SymbolDatabase& db, const QStringList& folders)
{
    QList<FolderChange> changes;
    db.changeFolders([&](const QStringList& listed) {
        changes.clear();
        QStringList out = listed;
        for (const QString& given : folders) {
            FolderChange c{given.trimmed(), FolderChange::NotListed};
            for (qsizetype i = 0; i < out.size();) {
                if (names(out[i], given)) {
                    c = {out[i], FolderChange::Removed};
                    out.removeAt(i);
                } else {
                    ++i;
                }
            }
            changes << c;
        }
        return out;
    });
    return changes;
}

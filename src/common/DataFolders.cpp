// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

bool isMetaStockFolder(const QString& folder)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(files.begin(), files.end(), [](const QString& f) {
        const QString u = f.toUpper();
        return u == u"MASTER" || u == u"EMASTER" || u == u"XMASTER";
    });
}

QStringList findMetaStockFolders(const QString& top)
{
    QStringList found;
    // The kernel's own trees never hold data and can be walked for ever: not entered from above.
    QSet<QString> seen{QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
    seen.remove(QFileInfo(top).canonicalFilePath());
    QList<QString> pending{top};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir() || seen.contains(canonical))
            continue; // gone, not a folder, or reached again through a link
        seen.insert(canonical);
        if (isMetaStockFolder(folder))
            found << QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        const QDir dir(folder);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            pending.append(dir.filePath(sub));
    }
    return found;
}

QString canonicalFolder(const QString& folder)
{
    const QFileInfo info(folder.trimmed());
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool sameFolder(const QString& a, const QString& b)
{
    return canonicalFolder(a) == canonicalFolder(b);
}

#include "AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QString HomeOverride()
{
    const QString home = qEnvironmentVariable("TARNWICK_HOME");
    if (home.trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(home).absoluteFilePath());
}

QString InstallDir()
{
    const QString home = HomeOverride();
    if (!home.isEmpty())
        return home;
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Tarnwick"));
}

QString InstallFile(const QString& name)
{
    return QDir(InstallDir()).filePath(name);
}

QString SymbolDatabasePath()
{
    return InstallFile(QStringLiteral("symbols.mdb"));
}

QString InstallMissingFiles()
{
    const QString dir = InstallDir();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Cannot create the folder %1").arg(dir);

    QDirIterator it(QStringLiteral(":/install"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = source.mid(QStringLiteral(":/install/").size());
        const QString target = QDir(dir).filePath(relative);
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            return QStringLiteral("Cannot write %1").arg(target);
        // Resource files are read-only; the user may edit the copies.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);
    }
    return {};
}

} // namespace AppPaths

// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppPaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString g_shippedForTests;

// SHA-256 of each TIP.TXT that earlier versions copied into the installation folder; when
// TIP.TXT changes, the old file's digest goes here.
constexpr const char* EarlierShippedTips[] = {
    "4b196fc1679c3d83c8c480260fa8350d8f97cc3806bdc4e4cd55639c903951ae",
    "cb0b1ab8b747694c902c86a62ec3aae19bce3e281cbff04968bb511c72ebbe2e",
};

QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

bool isShippedCopy(const QString& path)
{
    const QByteArray digest = sha256(path);
    if (digest.isEmpty())
        return false;
    for (const char* earlier : EarlierShippedTips)
        if (digest == earlier)
            return true;
    return digest == sha256(AppPaths::shippedFile(QStringLiteral("TIP.TXT")));
}

} // namespace

namespace AppPaths {

QString homeOverride()
{
    const QString home = qEnvironmentVariable("TARNWICK_HOME");
    if (home.trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(home).absoluteFilePath());
}

QString installDir()
{
    const QString home = homeOverride();
    if (!home.isEmpty())
        return home;
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Tarnwick"));
}

QString installFile(const QString& name)
{
    return QDir(installDir()).filePath(name);
}

QString symbolDatabasePath()
{
    return installFile(QStringLiteral("symbols.mdb"));
}

QString createInstallDir()
{
    const QString dir = installDir();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Cannot create the folder %1").arg(dir);
    return {};
}

QString shippedDir()
{
    if (!g_shippedForTests.isEmpty())
        return g_shippedForTests;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/tarnwick"));
}

QString shippedFile(const QString& name)
{
    return QDir(shippedDir()).filePath(name);
}

void setShippedDirForTests(const QString& dir)
{
    g_shippedForTests = dir;
}

QString tipsFile()
{
    const QString own = installFile(QStringLiteral("TIP.TXT"));
    if (QFileInfo(own).isFile() && !isShippedCopy(own))
        return own;
    return shippedFile(QStringLiteral("TIP.TXT"));
}

} // namespace AppPaths

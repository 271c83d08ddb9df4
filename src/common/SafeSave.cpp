// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString defaultTemporary(const QString& path)
{
    static std::atomic<unsigned long> made{0};
    const QFileInfo target(path);
    return target.dir().filePath(QStringLiteral(".%1.%2-%3.tmp")
                                     .arg(target.fileName())
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(made.fetch_add(1) + 1));
}

} // namespace

SafeSave::SafeSave(const QString& path, const QString& temporaryPath)
    : m_path(path), m_file(temporaryPath.isEmpty() ? defaultTemporary(path) : temporaryPath)
{
}

SafeSave::~SafeSave()
{
    cancel();
}

bool SafeSave::open()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(m_file.errorString());
    m_created = true;
    return true;
}

bool SafeSave::write(const QByteArray& bytes)
{
    if (!m_error.isEmpty())
        return false;
    if (m_file.write(bytes) != bytes.size())
        return fail(m_file.errorString());
    return true;
}

bool SafeSave::finish()
{
    if (!m_error.isEmpty() || m_committed)
        return false;
    if (m_finished)
        return true;
    // A full disk may show only when the last bytes leave the buffer.
    if (!m_file.isOpen() || !m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.isOpen() ? m_file.errorString()
                                    : QStringLiteral("the file was not opened"));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    m_finished = true;
    return true;
}

bool SafeSave::commit()
{
    if (!finish())
        return false;
    // A file that is replaced keeps who may read it.
    const QFileInfo target(m_path);
    if (target.isFile())
        m_file.setPermissions(target.permissions());
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                    QFile::encodeName(m_path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_committed = true;
    return true;
}

void SafeSave::cancel()
{
    m_file.close();
    if (m_created && !m_committed)
        QFile::remove(m_file.fileName()); // a link planted there goes, not what it points to
    m_created = false;
    m_finished = false;
}

bool SafeSave::fail(const QString& reason)
{
    m_error = reason;
    cancel();
    return false;
}

QString SafeSave::writeFile(const QString& path, const QByteArray& bytes)
{
    SafeSave file(path);
    if (!file.open() || !file.write(bytes) || !file.commit())
        return file.errorString();
    return {};
}

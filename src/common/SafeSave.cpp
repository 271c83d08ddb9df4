// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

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
    : m_path(path), m_temporary(temporaryPath.isEmpty() ? defaultTemporary(path) : temporaryPath),
      m_file(m_temporary)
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

bool SafeSave::openUnnamed()
{
#if defined(__linux__) && defined(O_TMPFILE)
    // The name is given through /proc: linking by the descriptor itself needs a privilege.
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    const QByteArray dir = QFile::encodeName(QFileInfo(m_path).absolutePath());
    const int fd = procFds ? ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        // A file system without unnamed files takes a named temporary; any other reason is
        // the one a named temporary would meet too.
        if (procFds && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        return open();
    }
    // Only local file systems, whose close() cannot report a write that failed: the text is
    // closed after it has its name.
    struct statfs fs;
    const bool local =
        ::fstatfs(fd, &fs) == 0 && (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC ||
                                    fs.f_type == BTRFS_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC ||
                                    fs.f_type == F2FS_SUPER_MAGIC);
    if (!local || !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return open();
    }
    m_unnamed = true;
    return true;
#else
    return open();
#endif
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
    if (m_unnamed) {
        m_finished = true; // closed once named: closing now would free it
        return true;
    }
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
    if (m_unnamed)
        return commitUnnamed();
    // A file that is replaced keeps who may read it.
    const QFileInfo target(m_path);
    if (target.isFile())
        m_file.setPermissions(target.permissions());
    if (std::rename(QFile::encodeName(m_temporary).constData(),
                    QFile::encodeName(m_path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_committed = true;
    return true;
}

bool SafeSave::commitUnnamed()
{
#ifdef __linux__
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_file.handle());
    const QByteArray target = QFile::encodeName(m_path);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno != EEXIST)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // A file already there is replaced whole, keeping who may read it: the text takes a
        // passing name, then the target's by rename (a link there is replaced, not followed).
        struct stat old;
        if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(m_file.handle(), old.st_mode & 07777);
        const QByteArray passing = QFile::encodeName(m_temporary);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, passing.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        m_created = true; // the passing name goes if the rename fails
        if (std::rename(passing.constData(), target.constData()) != 0)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_committed = true;
    m_file.close();
    return true;
#else
    return fail(QStringLiteral("unnamed files are not supported"));
#endif
}

void SafeSave::cancel()
{
    m_file.close();
    if (m_created && !m_committed)
        QFile::remove(m_temporary); // a link planted there goes, not what it points to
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

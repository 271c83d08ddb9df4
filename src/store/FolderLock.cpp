// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderLock.h"

#include "StoreError.h"
#include "SysIo.h"

#include <cerrno>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ms {

namespace {

std::chrono::milliseconds g_wait{5000};

enum class Attempt
{
    Locked,
    Busy,
    Retry
};

struct Outcome
{
    Attempt attempt = Attempt::Retry;
    int fd = -1;
    std::string holder; // the other process, when busy
};

std::string readHolder(int fd)
{
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string pid;
    for (ssize_t i = 0; i < n && buffer[i] >= '0' && buffer[i] <= '9'; ++i)
        pid += buffer[i];
    return pid;
}

Outcome attempt(const fs::path& dir)
{
    const fs::path path = dir / FolderLock::FileName;
    const int fd = sys::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        const int error = errno;
        // A folder the user may not write says so plainly; anything else names the lock file.
        if (error == EACCES || error == EROFS || error == EPERM)
            throw StoreError(dir.string() + ": cannot be written (" + sys::errnoText(error) + ")");
        throw StoreError(path.string() + ": cannot take the folder's lock (" +
                         sys::errnoText(error) + ")");
    }
    struct stat mine
    {
    };
    if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
        ::close(fd);
        throw StoreError(path.string() +
                         ": not a regular file, so the folder's lock cannot be taken");
    }
    // The lock file is cut and written: one with another name is somebody's file, not ours.
    if (mine.st_nlink > 1) {
        ::close(fd);
        throw StoreError(path.string() +
                         ": a file with other names (hard links), so the folder's lock cannot "
                         "be taken; remove it");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Outcome busy{Attempt::Busy, -1, readHolder(fd)};
        ::close(fd);
        return busy;
    }
    // The previous owner may have removed the file between our open and our lock.
    struct stat now
    {
    };
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != mine.st_ino || now.st_dev != mine.st_dev) {
        ::close(fd);
        return {};
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (sys::ftruncate(fd, 0) != 0 || sys::pwriteAll(fd, pid.data(), pid.size(), 0) < 0) {
        const int error = errno;
        ::unlink(path.c_str()); // ours while we hold it
        ::close(fd);
        throw StoreError(dir.string() + ": cannot be written (" + sys::errnoText(error) + ")");
    }
    return {Attempt::Locked, fd, {}};
}

} // namespace

void setLockWait(std::chrono::milliseconds wait)
{
    g_wait = wait < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : wait;
}

std::chrono::milliseconds lockWait()
{
    return g_wait;
}

FolderLock FolderLock::acquire(const fs::path& dir)
{
    const auto deadline = std::chrono::steady_clock::now() + g_wait;
    for (;;) {
        Outcome o = attempt(dir);
        if (o.attempt == Attempt::Locked)
            return FolderLock(dir, o.fd);
        if (o.attempt == Attempt::Busy) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw FolderBusyError(dir.string() + ": in use by another Tarnwick" +
                                      (o.holder.empty() ? std::string() : ", process " + o.holder));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

std::optional<FolderLock> FolderLock::tryAcquire(const fs::path& dir)
{
    try {
        for (int i = 0; i < 8; ++i) {
            Outcome o = attempt(dir);
            if (o.attempt == Attempt::Locked)
                return FolderLock(dir, o.fd);
            if (o.attempt == Attempt::Busy)
                return std::nullopt;
        }
    } catch (const StoreError&) {
    }
    return std::nullopt;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_dir(std::move(other.m_dir)), m_fd(other.m_fd)
{
    other.m_fd = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_dir = std::move(other.m_dir);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so nobody can lock the old file after us and believe it current.
    sys::unlink(m_dir / FileName);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace ms

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace ms {

// How long a writer waits for another one to finish with a folder before it gives up.
void setLockWait(std::chrono::milliseconds wait);
std::chrono::milliseconds lockWait();

// Exclusive right to change one folder, across processes and within one: flock() on a lock file
// in the folder that holds the owner's process id. The kernel drops the lock when the process
// dies, so a crash never leaves a folder locked. The file is removed on release; a waiter that
// got the lock on a removed file notices and tries again.
class FolderLock
{
public:
    // Waits up to lockWait(); throws FolderBusyError naming the other process, or StoreError
    // when the folder cannot be written at all.
    static FolderLock acquire(const std::filesystem::path& dir);
    // No wait; nothing when another writer holds the folder or it cannot be written.
    static std::optional<FolderLock> tryAcquire(const std::filesystem::path& dir);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    const std::filesystem::path& dir() const { return m_dir; }

    static constexpr const char* FileName = ".tarnwick-lock";

private:
    FolderLock(std::filesystem::path dir, int fd) : m_dir(std::move(dir)), m_fd(fd) {}
    void release();

    std::filesystem::path m_dir;
    int m_fd = -1;
};

} // namespace ms

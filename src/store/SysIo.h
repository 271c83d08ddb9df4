// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>

// Every system call the store makes to change a folder goes through here, so that tests can fail
// or crash any one of them and benchmarks can count what was written.
//
// TARNWICK_TEST_FAULT=<k>:<action> makes the k-th call (1-based) fail: `crash` ends the process
// at once (as kill -9 would), an errno name (ENOSPC, EIO, EACCES, EROFS, EDQUOT) makes the call
// fail with it. TARNWICK_TEST_FAULT=count and TARNWICK_STORE_STATS=1 print the number of calls,
// bytes written and flushes to stderr at exit.
namespace ms::sys {

int open(const std::filesystem::path& path, int flags, mode_t mode = 0644);
// `path` names the file for the write-fault hook of FileIo.h.
ssize_t pwriteAll(int fd, const void* data, std::size_t size, off_t offset,
                  const std::filesystem::path& path = {});
int fdatasync(int fd);
int fsync(int fd);
int ftruncate(int fd, off_t size);
int rename(const std::filesystem::path& from, const std::filesystem::path& to);
int unlink(const std::filesystem::path& path);
// Flushes the folder's entry list (after renames, creations and removals).
int syncDirectory(const std::filesystem::path& dir);

std::string errnoText(int error);

// Behind setWriteFaultHook (FileIo.h): false makes that write fail half way with ENOSPC.
using WriteHook = bool (*)(const std::filesystem::path& path, std::size_t size);
void setWriteHook(WriteHook hook);

struct Stats
{
    std::uint64_t calls = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t flushes = 0;
};
const Stats& stats();

} // namespace ms::sys

// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysIo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ms::sys {

namespace {

Stats g_stats;
WriteHook g_writeHook = nullptr;

struct EnvFault
{
    std::uint64_t at = 0; // 0: none
    int error = 0;        // 0 with `at` set: crash
    bool count = false;
    bool stats = false;

    EnvFault()
    {
        if (const char* s = std::getenv("TARNWICK_STORE_STATS");
            s && *s && std::string_view(s) != "0")
            stats = true;
        const char* v = std::getenv("TARNWICK_TEST_FAULT");
        if (!v || !*v)
            return;
        const std::string_view text(v);
        if (text == "count") {
            count = true;
            return;
        }
        const auto colon = text.find(':');
        if (colon == std::string_view::npos)
            return;
        at = std::strtoull(std::string(text.substr(0, colon)).c_str(), nullptr, 10);
        const std::string_view action = text.substr(colon + 1);
        static const std::pair<std::string_view, int> names[] = {
            {"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EROFS", EROFS},
            {"EDQUOT", EDQUOT}, {"EPERM", EPERM}, {"EINTR", EINTR}};
        for (const auto& [name, value] : names)
            if (action == name)
                error = value;
        if (action != "crash" && !error)
            at = 0;
    }
};

EnvFault& envFault()
{
    static EnvFault fault;
    static const bool reported = [] {
        if (fault.count || fault.stats)
            std::atexit([] {
                std::fprintf(stderr,
                             "tarnwick-store: %llu calls, %llu bytes written, %llu fsyncs\n",
                             static_cast<unsigned long long>(g_stats.calls),
                             static_cast<unsigned long long>(g_stats.bytesWritten),
                             static_cast<unsigned long long>(g_stats.flushes));
            });
        return true;
    }();
    (void)reported;
    return fault;
}

// Counts the call; returns the errno it must fail with, 0 to go on.
int fault()
{
    ++g_stats.calls;
    EnvFault& env = envFault();
    if (env.at && g_stats.calls == env.at) {
        if (!env.error)
            ::_exit(137);
        return env.error;
    }
    return 0;
}

// Reads the environment before main, so a process that never writes still reports its counts.
const bool g_envRead = (envFault(), true);

int failWith(int error)
{
    errno = error;
    return -1;
}

} // namespace

void setWriteHook(WriteHook hook)
{
    g_writeHook = hook;
}

const Stats& stats()
{
    return g_stats;
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

int open(const fs::path& path, int flags, mode_t mode)
{
    if (const int e = fault())
        return failWith(e);
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t pwriteAll(int fd, const void* data, std::size_t size, off_t offset, const fs::path& path)
{
    int e = fault();
    if (!e && g_writeHook && !path.empty() && !g_writeHook(path, size))
        e = ENOSPC;
    if (e) {
        // A failing write may still have put part of the bytes down, as a full disk does.
        if (size > 1)
            (void)!::pwrite(fd, data, size / 2, offset);
        return failWith(e);
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t w = ::pwrite(fd, p, left, offset);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        g_stats.bytesWritten += std::uint64_t(w);
        p += w;
        left -= std::size_t(w);
        offset += w;
    }
    return ssize_t(size);
}

int fdatasync(int fd)
{
    if (const int e = fault())
        return failWith(e);
    ++g_stats.flushes;
    return ::fdatasync(fd);
}

int fsync(int fd)
{
    if (const int e = fault())
        return failWith(e);
    ++g_stats.flushes;
    return ::fsync(fd);
}

int ftruncate(int fd, off_t size)
{
    if (const int e = fault())
        return failWith(e);
    int r;
    do
        r = ::ftruncate(fd, size);
    while (r < 0 && errno == EINTR);
    return r;
}

int rename(const fs::path& from, const fs::path& to)
{
    if (const int e = fault())
        return failWith(e);
    return ::rename(from.c_str(), to.c_str());
}

int unlink(const fs::path& path)
{
    if (const int e = fault())
        return failWith(e);
    return ::unlink(path.c_str());
}

int syncDirectory(const fs::path& dir)
{
    const int fd = sys::open(dir.empty() ? fs::path(".") : dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -1;
    const int r = sys::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return r;
}

} // namespace ms::sys

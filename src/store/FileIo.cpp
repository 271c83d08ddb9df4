// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIo.h"

#include "StoreError.h"
#include "SysIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ms {

namespace {

std::string describe(const fs::path& path, const std::string& what)
{
    return path.string() + ": " + what;
}

std::string errnoText()
{
    return std::strerror(errno);
}

} // namespace

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

Bytes readFile(const fs::path& path, std::size_t maxBytes)
{
    Bytes bytes;
    readFile(path, maxBytes, bytes);
    return bytes;
}

void readFile(const fs::path& path, std::size_t maxBytes, Bytes& bytes)
{
    // Non-blocking, so that a FIFO or device under a file's name is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(describe(path, "cannot open file (" + errnoText() + ")"));
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw StoreError(describe(path, "not a regular file"));
    }
    // One read of the part we need; the size is only a hint (the file may change meanwhile).
    bytes.resize(std::min<std::size_t>(std::size_t(info.st_size), maxBytes));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            const std::string why = errnoText();
            ::close(fd);
            throw StoreError(describe(path, "cannot read file (" + why + ")"));
        }
        if (r == 0)
            break;
        filled += std::size_t(r);
    }
    ::close(fd);
    bytes.resize(filled);
}

void setWriteFaultHook(WriteFaultHook hook)
{
    sys::setWriteHook(hook);
}

void replaceFiles(const std::vector<FileWrite>& writes)
{
    std::vector<fs::path> temps;
    auto cleanUp = [&] {
        for (const fs::path& t : temps)
            sys::unlink(t);
    };
    static unsigned counter = 0;
    // First write every temporary file, then rename them in order: a failure while writing
    // (the likely one: a full disk) leaves every old file untouched.
    for (const FileWrite& w : writes) {
        fs::path temp = w.path;
        temp +=
            "." + std::to_string(::getpid()) + "-r" + std::to_string(++counter) + ".tarnwick-tmp";
        const int fd = sys::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd < 0) {
            const std::string why = errnoText();
            cleanUp();
            throw StoreError(describe(w.path, "cannot write file (" + why + ")"));
        }
        temps.push_back(temp);
        int error = 0;
        if (sys::pwriteAll(fd, w.content.data(), w.content.size(), 0, w.path) < 0 ||
            sys::fdatasync(fd) != 0)
            error = errno;
        ::close(fd);
        if (error) {
            cleanUp();
            throw StoreError(
                describe(w.path, std::string("cannot write file (") + std::strerror(error) + ")"));
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (sys::rename(temps[i], writes[i].path) != 0) {
            const std::string why = errnoText();
            temps.erase(temps.begin(), temps.begin() + std::ptrdiff_t(i));
            cleanUp();
            throw StoreError(describe(writes[i].path, "cannot replace file (" + why + ")"));
        }
    }
    if (!writes.empty())
        sys::syncDirectory(writes.front().path.parent_path());
}

FolderListing listFolder(const fs::path& dir)
{
    // readdir itself: directory_iterator builds a path object per entry, which showed in the
    // opening of folders of thousands of securities.
    FolderListing listing;
    DIR* const d = ::opendir(dir.c_str());
    if (!d)
        throw StoreError(describe(dir, "cannot read folder (" + errnoText() + ")"));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(d);
        if (!entry) {
            if (errno != 0) {
                const std::string why = errnoText();
                ::closedir(d);
                throw StoreError(describe(dir, "cannot read folder (" + why + ")"));
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        listing.names.emplace_back(upper(name), name);
    }
    ::closedir(d);
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

void FolderListing::add(const std::string& name)
{
    std::pair<std::string, std::string> entry(upper(name), name);
    names.insert(std::lower_bound(names.begin(), names.end(), entry), std::move(entry));
}

std::string FolderListing::find(const std::string& name) const
{
    const std::string key = upper(name);
    auto it = std::lower_bound(names.begin(), names.end(), std::make_pair(key, std::string()));
    if (it != names.end() && it->first == key)
        return it->second;
    return {};
}

} // namespace ms

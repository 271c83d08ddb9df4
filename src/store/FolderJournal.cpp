// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderJournal.h"

#include "DataFile.h"
#include "FolderIndex.h"
#include "FolderLock.h"
#include "StoreError.h"
#include "SysIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ms {

namespace {

constexpr std::uint32_t EntryMagic = 0x314A5754; // "TWJ1"
constexpr std::uint64_t CheckpointBytes = 16u << 20;
constexpr std::size_t CheckpointFiles = 2048;
constexpr std::uint64_t MaxFileBytes = 1ull << 32;
constexpr std::uint64_t MaxJournalBytes = 256ull << 20;

std::uint32_t crc32(const std::uint8_t* p, std::size_t n)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put(Bytes& out, std::uint64_t v, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void putText(Bytes& out, const std::string& s)
{
    put(out, s.size(), 2);
    out.insert(out.end(), s.begin(), s.end());
}

struct Reader
{
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool ok = true;

    std::uint64_t get(int size)
    {
        if (end - p < size) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= std::uint64_t(p[i]) << (8 * i);
        p += size;
        return v;
    }
    std::string text()
    {
        const std::size_t n = std::size_t(get(2));
        if (!ok || std::size_t(end - p) < n) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        return s;
    }
};

// A journal names files of its own folder only; anything else is a forged or damaged entry.
bool plainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

struct JournalOp
{
    FileOp op;
    std::string temp; // Replace
};

Bytes encodeEntry(const std::vector<JournalOp>& ops)
{
    Bytes payload;
    put(payload, ops.size(), 4);
    for (const JournalOp& j : ops) {
        payload.push_back(j.op.kind);
        putText(payload, j.op.name);
        if (j.op.kind == FileOp::Write) {
            put(payload, j.op.offset, 8);
            put(payload, std::uint64_t(j.op.newSize), 8);
            put(payload, j.op.bytes.size(), 4);
            payload.insert(payload.end(), j.op.bytes.begin(), j.op.bytes.end());
        } else if (j.op.kind == FileOp::Replace) {
            putText(payload, j.temp);
        }
    }
    Bytes entry;
    put(entry, EntryMagic, 4);
    put(entry, payload.size(), 4);
    put(entry, crc32(payload.data(), payload.size()), 4);
    entry.insert(entry.end(), payload.begin(), payload.end());
    return entry;
}

// The complete entries of a journal; a torn last entry (the writer died while appending it) ends
// the list, since its change never started. `problem` is set for an entry that checks out but
// cannot be read.
std::vector<std::vector<JournalOp>> decodeEntries(const Bytes& bytes, std::string& problem)
{
    std::vector<std::vector<JournalOp>> entries;
    Reader r{bytes.data(), bytes.data() + bytes.size()};
    while (r.end - r.p >= 12) {
        const std::uint64_t magic = r.get(4), size = r.get(4), crc = r.get(4);
        if (magic != EntryMagic || std::uint64_t(r.end - r.p) < size || crc32(r.p, size) != crc)
            break;
        Reader e{r.p, r.p + size};
        r.p += size;
        std::vector<JournalOp> ops;
        const std::uint64_t count = e.get(4);
        for (std::uint64_t i = 0; e.ok && i < count; ++i) {
            JournalOp j;
            j.op.kind = FileOp::Kind(e.get(1));
            j.op.name = e.text();
            if (j.op.kind == FileOp::Write) {
                j.op.offset = e.get(8);
                j.op.newSize = std::int64_t(e.get(8));
                // Nothing this program writes comes near 4 GiB: larger is a forged entry.
                if (j.op.offset > MaxFileBytes ||
                    (j.op.newSize != -1 && std::uint64_t(j.op.newSize) > MaxFileBytes))
                    e.ok = false;
                const std::size_t n = std::size_t(e.get(4));
                if (e.ok && std::size_t(e.end - e.p) >= n) {
                    j.op.bytes.assign(e.p, e.p + n);
                    e.p += n;
                } else {
                    e.ok = false;
                }
            } else if (j.op.kind == FileOp::Replace) {
                j.temp = e.text();
                if (!plainName(j.temp))
                    e.ok = false;
            } else if (j.op.kind != FileOp::Remove) {
                e.ok = false;
            }
            if (!plainName(j.op.name))
                e.ok = false;
            ops.push_back(std::move(j));
        }
        if (!e.ok) {
            problem = "an entry cannot be read";
            return {};
        }
        entries.push_back(std::move(ops));
    }
    return entries;
}

[[noreturn]] void fail(const fs::path& path, const std::string& what, int error)
{
    throw StoreError(path.string() + ": " + what + " (" + sys::errnoText(error) + ")");
}

// Applies one in-place write; returns 0 or the errno.
int writeInPlace(const fs::path& path, const FileOp& op)
{
    const int fd = sys::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return errno;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    int error = 0;
    if (!op.bytes.empty() &&
        sys::pwriteAll(fd, op.bytes.data(), op.bytes.size(), off_t(op.offset), path) < 0)
        error = errno;
    if (!error && op.newSize >= 0 && sys::ftruncate(fd, off_t(op.newSize)) != 0)
        error = errno;
    ::close(fd);
    return error;
}

// What a file held where an in-place write goes, to put back when the commit fails.
struct Undo
{
    bool existed = false;
    std::int64_t size = 0;
    std::uint64_t offset = 0;
    Bytes bytes;
};

Undo captureUndo(const fs::path& path, const FileOp& op)
{
    Undo u;
    u.offset = op.offset;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            fail(path, "cannot read file", errno);
        return u;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw StoreError(path.string() + ": not a regular file");
    }
    u.existed = true;
    u.size = st.st_size;
    std::uint64_t end = op.offset + op.bytes.size();
    if (op.newSize >= 0)
        end = std::max<std::uint64_t>(end, std::uint64_t(st.st_size)); // a cut loses the tail
    end = std::min<std::uint64_t>(end, std::uint64_t(st.st_size));
    if (end > op.offset) {
        u.bytes.resize(std::size_t(end - op.offset));
        std::size_t filled = 0;
        while (filled < u.bytes.size()) {
            const ssize_t r = ::pread(fd, u.bytes.data() + filled, u.bytes.size() - filled,
                                      off_t(op.offset + filled));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                const int error = r < 0 ? errno : EIO;
                ::close(fd);
                fail(path, "cannot read file", error);
            }
            filled += std::size_t(r);
        }
    }
    ::close(fd);
    return u;
}

int undoWrite(const fs::path& path, const Undo& u)
{
    if (!u.existed)
        return sys::unlink(path) == 0 || errno == ENOENT ? 0 : errno;
    FileOp back;
    back.offset = u.offset;
    back.bytes = u.bytes;
    back.newSize = u.size;
    return writeInPlace(path, back);
}

bool syncFile(const fs::path& path)
{
    const int fd = sys::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT; // removed since: nothing to flush
    const bool ok = sys::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

bool isTemp(const std::string& name)
{
    const std::string suffix = FolderJournal::TempSuffix;
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::size_t indexRecordSize(const std::string& upperName)
{
    return upperName == "MASTER"    ? MasterRecordSize
           : upperName == "EMASTER" ? EmasterRecordSize
           : upperName == "XMASTER" ? XmasterRecordSize
                                    : 0;
}

// The largest an index file can be: its header and a record per file number it can hold
// (MASTER and EMASTER F1..F255, XMASTER as many as its 16-bit count).
std::uint64_t indexLimit(const std::string& upperName)
{
    const std::uint64_t records = upperName == "XMASTER" ? 65535 : MaxMasterFileNumber;
    return (records + 1) * indexRecordSize(upperName);
}

// The file number of a data file's name (F1.DAT..F255.DAT, F256.MWD up, or either's field
// description .DOP), 0 for any other name. `description` tells a .DOP.
int dataFileNumber(const std::string& upperName, bool& description)
{
    const std::size_t dot = upperName.find('.');
    if (upperName.size() < 6 || upperName[0] != 'F' || dot == std::string::npos || dot < 2 ||
        dot > 6 || upperName[1] == '0')
        return 0;
    int number = 0;
    for (std::size_t i = 1; i < dot; ++i) {
        if (upperName[i] < '0' || upperName[i] > '9')
            return 0;
        number = number * 10 + (upperName[i] - '0');
    }
    const std::string ext = upperName.substr(dot + 1);
    description = ext == "DOP";
    if (number > 65535 || (ext == "DAT" && number > MaxMasterFileNumber) ||
        (ext == "MWD" && number < FirstXmasterFileNumber) ||
        (ext != "DAT" && ext != "MWD" && ext != "DOP"))
        return 0;
    return number;
}

// Whether `temp` is a name this program gives a new content of `target`:
// <target>.<process>-<serial>.tarnwick-tmp.
bool tempNameOf(const std::string& temp, const std::string& target)
{
    const std::string suffix = FolderJournal::TempSuffix;
    if (temp.size() <= target.size() + 1 + suffix.size() ||
        temp.compare(0, target.size(), target) || temp[target.size()] != '.' ||
        temp.compare(temp.size() - suffix.size(), suffix.size(), suffix))
        return false;
    const std::string middle =
        temp.substr(target.size() + 1, temp.size() - target.size() - 1 - suffix.size());
    const std::size_t dash = middle.find('-');
    auto digits = [](const std::string& t) {
        return !t.empty() && t.size() <= 20 &&
               std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string::npos && digits(middle.substr(0, dash)) &&
           digits(middle.substr(dash + 1));
}

// Why a journal's entries may not be applied, or "" when they may. A journal names only what
// this store writes: the index files (in place, in whole records), data files the index names
// (written or replaced), data files it no longer names (removed) and its own temporary files;
// never a symbolic link or anything but a plain file, and no size a MetaStock file of its kind
// cannot have. Anything else is a forged or damaged journal, and redoing part of it could
// destroy what it names.
std::string refusal(const fs::path& dir, const FolderListing& listing,
                    const std::vector<std::vector<JournalOp>>& entries)
{
    // The index files as they are, then as the entries leave them.
    std::map<std::string, Bytes> images;
    for (const char* upperName : {"MASTER", "EMASTER", "XMASTER"}) {
        const std::string name = listing.find(upperName);
        struct stat st
        {
        };
        if (!name.empty() && ::lstat((dir / name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            images[name] = readFile(dir / name, std::size_t(indexLimit(upperName)));
    }
    const std::map<std::string, Bytes> before = images;
    FolderListing after = listing;

    struct DataOp
    {
        const FileOp* op;
        int number;
        std::int64_t tempSize; // a Replace's new content, -1 when already in place
    };
    std::vector<DataOp> dataOps;
    for (const std::vector<JournalOp>& ops : entries) {
        for (const JournalOp& j : ops) {
            const std::string& name = j.op.name;
            const std::string upperName = upper(name);
            // A name one letter case off would make a second file beside the folder's own.
            const std::string listed = listing.find(name);
            if (!listed.empty() && listed != name)
                return "an entry names " + name + ", the folder's file is " + listed;
            struct stat st
            {
            };
            if (::lstat((dir / name).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                return "an entry names " + name + ", which is " +
                       (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a regular file");
            if (const std::size_t size = indexRecordSize(upperName)) {
                if (j.op.kind != FileOp::Write)
                    return "an entry replaces or removes " + name +
                           ", which this program only writes in place";
                const std::uint64_t limit = indexLimit(upperName);
                if (j.op.offset % size || j.op.bytes.size() % size ||
                    (j.op.newSize != -1 &&
                     (j.op.newSize % std::int64_t(size) || j.op.newSize < std::int64_t(size))))
                    return "an entry writes " + name + " other than in whole records";
                if (j.op.offset + j.op.bytes.size() > limit ||
                    (j.op.newSize != -1 && std::uint64_t(j.op.newSize) > limit))
                    return "an entry makes " + name + " larger than a " + upperName + " can be (" +
                           std::to_string(limit) + " bytes)";
                Bytes& image = images[name];
                const std::size_t end = std::size_t(j.op.offset) + j.op.bytes.size();
                if (image.size() < end)
                    image.resize(end, 0);
                std::copy(j.op.bytes.begin(), j.op.bytes.end(),
                          image.begin() + std::ptrdiff_t(j.op.offset));
                if (j.op.newSize >= 0)
                    image.resize(std::size_t(j.op.newSize));
                if (listed.empty())
                    after.add(name);
                continue;
            }
            bool description = false;
            const int number = dataFileNumber(upperName, description);
            if (!number)
                return "an entry names " + name + ", which is not a file of a MetaStock folder";
            if (description && j.op.kind != FileOp::Remove)
                return "an entry writes " + name + ", which this program only removes";
            std::int64_t tempSize = -1;
            if (j.op.kind == FileOp::Replace) {
                if (!tempNameOf(j.temp, name))
                    return "an entry puts " + j.temp + " in place of " + name +
                           ", which is not a temporary file of this program";
                struct stat t
                {
                };
                if (::lstat((dir / j.temp).c_str(), &t) == 0) {
                    if (!S_ISREG(t.st_mode))
                        return "an entry names " + j.temp + ", which is " +
                               (S_ISLNK(t.st_mode) ? "a symbolic link" : "not a regular file");
                    tempSize = t.st_size;
                }
            }
            if (listed.empty() && j.op.kind != FileOp::Remove)
                after.add(name);
            dataOps.push_back({&j.op, number, tempSize});
        }
    }

    const FolderIndex was = FolderIndex::loadImages(dir, listing, before);
    const FolderIndex now = FolderIndex::loadImages(dir, after, images);
    for (const std::string& d : now.damage())
        if (std::find(was.damage().begin(), was.damage().end(), d) == was.damage().end())
            return "its change would leave the folder damaged: " + d;
    std::map<int, const SecurityEntry*> named;
    for (const SecurityEntry& e : now.securities())
        named[e.fileNumber] = &e;
    for (const DataOp& d : dataOps) {
        const FileOp& op = *d.op;
        const auto it = named.find(d.number);
        if (op.kind == FileOp::Remove) {
            if (it != named.end())
                return "an entry removes " + op.name + ", which the folder's index still names";
            continue;
        }
        if (it == named.end() || upper(it->second->dataFileName) != upper(op.name))
            return "an entry writes " + op.name + ", which the folder's index does not name";
        // A header and at most MaxRecordsPerFile rows of this security's length.
        const std::int64_t record = 4 * it->second->fields;
        const std::int64_t limit = std::int64_t(MaxRecordsPerFile + 1) * record;
        const std::int64_t size = op.kind == FileOp::Replace ? d.tempSize : op.newSize;
        if ((op.kind == FileOp::Write && std::int64_t(op.offset + op.bytes.size()) > limit) ||
            size > limit)
            return "an entry makes " + op.name + " larger than its security's data can be (" +
                   std::to_string(limit) + " bytes)";
        if (size != -1 && (size < record || size % record))
            return "an entry " + std::string(op.kind == FileOp::Replace ? "replaces" : "cuts") +
                   " " + op.name + " other than with whole records";
    }
    return {};
}

} // namespace

FolderJournal::FolderJournal(fs::path dir) : m_dir(std::move(dir)) {}

FolderJournal::~FolderJournal()
{
    checkpoint();
}

std::string FolderJournal::newTempName(const std::string& target)
{
    return target + "." + std::to_string(::getpid()) + "-" + std::to_string(++m_temps) + TempSuffix;
}

void FolderJournal::openJournal()
{
    if (m_fd >= 0)
        return;
    const fs::path path = m_dir / FileName;
    // Whatever an earlier writer left was finished when the folder was opened.
    const int fd = sys::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        fail(path, "cannot write file", errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw StoreError(path.string() + ": not a regular file");
    }
    // The journal must still be there after a crash, so its folder entry is flushed too.
    if (sys::syncDirectory(m_dir) != 0) {
        const int error = errno;
        ::close(fd);
        sys::unlink(path);
        fail(m_dir, "cannot flush folder", error);
    }
    m_fd = fd;
    m_size = 0;
}

void FolderJournal::rollBackJournal()
{
    if (m_fd < 0)
        return;
    if (sys::ftruncate(m_fd, off_t(m_size)) == 0)
        sys::fdatasync(m_fd);
}

void FolderJournal::commit(std::vector<FileOp> ops)
{
    if (ops.empty())
        return;
    // An earlier entry that replaced or removed one of these files, or wrote in place into a
    // file this change replaces, could not be repeated safely after this one: flush first.
    bool conflict = false;
    for (const FileOp& op : ops) {
        const auto it = m_pending.find(op.name);
        if (it == m_pending.end())
            continue;
        if ((it->second & 2) || op.kind != FileOp::Write)
            conflict = true;
    }
    if (conflict && !checkpoint())
        throw StoreError(m_dir.string() + ": cannot flush earlier changes to disk");

    std::vector<JournalOp> entry;
    std::vector<fs::path> temps;
    auto removeTemps = [&] {
        for (const fs::path& t : temps)
            sys::unlink(t);
    };
    // 1. New whole files go to flushed temporary files.
    for (FileOp& op : ops) {
        JournalOp j{std::move(op), {}};
        if (j.op.kind == FileOp::Replace) {
            j.temp = newTempName(j.op.name);
            const fs::path temp = m_dir / j.temp;
            const int fd = sys::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
            if (fd < 0) {
                const int error = errno;
                removeTemps();
                fail(m_dir / j.op.name, "cannot write file", error);
            }
            temps.push_back(temp);
            int error = 0;
            if (j.op.fill) {
                // About 256 KB at a time, whole units.
                const std::size_t unit = std::max<std::size_t>(j.op.fillUnit, 1);
                Bytes piece(std::max<std::size_t>(256 * 1024 / unit, 1) * unit);
                try {
                    for (std::uint64_t at = 0; at < j.op.fillSize && !error; at += piece.size()) {
                        const std::size_t n =
                            std::size_t(std::min<std::uint64_t>(piece.size(), j.op.fillSize - at));
                        j.op.fill(at, piece.data(), n);
                        if (sys::pwriteAll(fd, piece.data(), n, off_t(at), m_dir / j.op.name) < 0)
                            error = errno;
                    }
                } catch (...) {
                    ::close(fd);
                    removeTemps();
                    throw;
                }
                j.op.fill = nullptr;
            } else if (sys::pwriteAll(fd, j.op.bytes.data(), j.op.bytes.size(), 0,
                                      m_dir / j.op.name) < 0) {
                error = errno;
            }
            if (!error && sys::fdatasync(fd) != 0)
                error = errno;
            ::close(fd);
            if (error) {
                removeTemps();
                fail(m_dir / j.op.name, "cannot write file", error);
            }
            j.op.bytes.clear(); // the journal names the temporary file instead
        }
        entry.push_back(std::move(j));
    }
    // 2. What in-place writes overwrite, to undo them if a later step fails.
    std::vector<Undo> undo(entry.size());
    try {
        for (std::size_t i = 0; i < entry.size(); ++i) {
            if (entry[i].op.kind == FileOp::Write) {
                undo[i] = captureUndo(m_dir / entry[i].op.name, entry[i].op);
            } else if (entry[i].op.kind == FileOp::Replace) {
                struct stat st
                {
                };
                undo[i].existed = ::lstat((m_dir / entry[i].op.name).c_str(), &st) == 0;
            }
        }
    } catch (...) {
        removeTemps();
        throw;
    }
    // 3. The entry itself: once it is on disk the change happens, whatever follows.
    const Bytes bytes = encodeEntry(entry);
    try {
        openJournal();
    } catch (...) {
        removeTemps();
        throw;
    }
    if (sys::pwriteAll(m_fd, bytes.data(), bytes.size(), off_t(m_size), m_dir / FileName) < 0 ||
        sys::fdatasync(m_fd) != 0) {
        const int error = errno;
        rollBackJournal();
        removeTemps();
        fail(m_dir / FileName, "cannot write file", error);
    }
    // 4. The files.
    std::size_t applied = 0;
    int error = 0;
    std::string failedName;
    for (; applied < entry.size(); ++applied) {
        const JournalOp& j = entry[applied];
        const fs::path path = m_dir / j.op.name;
        if (j.op.kind == FileOp::Write) {
            error = writeInPlace(path, j.op);
        } else if (j.op.kind == FileOp::Replace) {
            error = sys::rename(m_dir / j.temp, path) == 0 ? 0 : errno;
        } else {
            // A data file nobody names any more: if it stays, it is only unused.
            sys::unlink(path);
        }
        if (error) {
            failedName = j.op.name;
            break;
        }
    }
    if (error) {
        // Undo in reverse; the failed step itself may have written part of its bytes.
        bool undone = true;
        for (std::size_t i = applied + 1; i-- > 0;) {
            const JournalOp& j = entry[i];
            if (j.op.kind == FileOp::Write)
                undone = undoWrite(m_dir / j.op.name, undo[i]) == 0 && undone;
            else if (j.op.kind == FileOp::Replace && i < applied)
                // A new file goes away again; an old one replaced cannot come back, which is
                // why such a replace is the last step that can fail.
                undone = !undo[i].existed &&
                         (sys::unlink(m_dir / j.op.name) == 0 || errno == ENOENT) && undone;
        }
        removeTemps();
        if (undone) {
            rollBackJournal();
            fail(m_dir / failedName, "cannot write file", error);
        }
        m_size += bytes.size();
        throw StoreError((m_dir / failedName).string() + ": cannot write file (" +
                         sys::errnoText(error) +
                         "); the change is completed when the folder is next opened");
    }
    m_size += bytes.size();
    for (const JournalOp& j : entry)
        m_pending[j.op.name] |= j.op.kind == FileOp::Write ? 1 : 2;
    if (m_size > CheckpointBytes || m_pending.size() > CheckpointFiles)
        checkpoint();
}

bool FolderJournal::checkpoint()
{
    if (m_fd < 0)
        return true;
    bool ok = true;
    for (const auto& [name, kinds] : m_pending)
        if (kinds & 1)
            ok = syncFile(m_dir / name) && ok;
    ok = ok && sys::syncDirectory(m_dir) == 0;
    if (!ok)
        return false; // the journal stays; the next opener repeats its entries
    if (sys::ftruncate(m_fd, 0) != 0 || sys::fdatasync(m_fd) != 0)
        return false;
    ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_pending.clear();
    sys::unlink(m_dir / FileName);
    return true;
}

bool FolderJournal::needsRecovery(const FolderListing& listing)
{
    // A lock file left by a process that died goes too (its lock went with the process).
    for (const auto& [upperName, name] : listing.names)
        if (name == FileName || name == FolderLock::FileName || isTemp(name))
            return true;
    return false;
}

FolderJournal::Recovered FolderJournal::recoverForReading(const fs::path& dir)
{
    Recovered r{listFolder(dir), {}};
    if (needsRecovery(r.listing))
        if (auto lock = FolderLock::tryAcquire(dir)) {
            r.refused = recover(dir, listFolder(dir));
            r.listing = listFolder(dir);
        }
    return r;
}

std::string FolderJournal::recover(const fs::path& dir, const FolderListing& listing)
{
    const fs::path path = dir / FileName;
    auto refused = [](const std::string& why) {
        return std::string(FileName) + ": " + why +
               "; nothing of it was applied (remove it to use the folder as it is)";
    };
    struct stat found
    {
    };
    if (!listing.find(FileName).empty() && ::lstat(path.c_str(), &found) == 0 &&
        !S_ISREG(found.st_mode))
        return refused(S_ISLNK(found.st_mode) ? "a symbolic link" : "not a regular file");
    if (!listing.find(FileName).empty()) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            fail(path, "cannot read file", errno);
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw StoreError(path.string() + ": not a regular file");
        }
        ::close(fd);
        if (std::uint64_t(st.st_size) > MaxJournalBytes)
            return refused("larger than any this program writes (" + std::to_string(st.st_size) +
                           " bytes)");
        const Bytes bytes = readFile(path, std::size_t(st.st_size));
        std::string problem;
        const std::vector<std::vector<JournalOp>> entries = decodeEntries(bytes, problem);
        if (problem.empty())
            problem = refusal(dir, listing, entries);
        if (!problem.empty())
            return refused(problem);
        std::map<std::string, bool> written;
        for (const std::vector<JournalOp>& ops : entries) {
            for (const JournalOp& j : ops) {
                const fs::path target = dir / j.op.name;
                if (j.op.kind == FileOp::Write) {
                    if (const int error = writeInPlace(target, j.op))
                        fail(target, "cannot complete an interrupted change", error);
                    written[j.op.name] = true;
                } else if (j.op.kind == FileOp::Replace) {
                    // A temporary file still there was not renamed yet; one gone already was.
                    struct stat t
                    {
                    };
                    if (::lstat((dir / j.temp).c_str(), &t) == 0 &&
                        sys::rename(dir / j.temp, target) != 0)
                        fail(target, "cannot complete an interrupted change", errno);
                } else if (sys::unlink(target) != 0 && errno != ENOENT) {
                    fail(target, "cannot complete an interrupted change", errno);
                }
            }
        }
        for (const auto& [name, _] : written)
            if (!syncFile(dir / name))
                fail(dir / name, "cannot flush file", errno);
        if (sys::syncDirectory(dir) != 0)
            fail(dir, "cannot flush folder", errno);
        if (sys::unlink(path) != 0 && errno != ENOENT)
            fail(path, "cannot remove file", errno);
    }
    bool removed = false;
    for (const auto& [upperName, name] : listing.names)
        if (isTemp(name)) {
            sys::unlink(dir / name);
            removed = true;
        }
    if (removed)
        sys::syncDirectory(dir);
    return {};
}

} // namespace ms

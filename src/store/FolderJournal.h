// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileIo.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ms {

// One change to one file of a folder, named by its file name in the folder.
struct FileOp
{
    enum Kind : std::uint8_t
    {
        Write = 1,
        Replace = 2,
        Remove = 3
    };
    Kind kind = Write;
    std::string name;
    // Write: `bytes` at `offset` (the file is created when missing), then the file is cut to
    // `newSize` when that is not -1.
    std::uint64_t offset = 0;
    Bytes bytes;
    std::int64_t newSize = -1;
    // Replace: the whole new content, put in place by renaming a flushed temporary file. A large
    // one can be made piece by piece instead of held whole: `fill(offset, out, n)` writes its
    // bytes [offset, offset + n) of `fillSize` to `out`, in pieces of a multiple of `fillUnit`.
    std::function<void(std::uint64_t offset, std::uint8_t* out, std::size_t n)> fill;
    std::uint64_t fillSize = 0;
    std::size_t fillUnit = 1;
};

// Makes a change of several files of one folder happen completely or not at all.
//
// A commit first puts every new whole file into a flushed temporary file, then appends one
// checksummed entry describing all of the change (with the bytes of in-place writes) to the
// folder's journal and flushes it: that is the moment the change happens. Only then are the
// files changed. If the process dies after that, the next opener of the folder finds the entry
// and does it again (every step can be repeated); if it dies before, nothing changed. A failure
// while the files are changed undoes what was done and reports the failure.
//
// Files changed in place are flushed once per checkpoint (at the end of a writer's work, or when
// the journal grows), not once per commit; then the journal is removed.
//
// The caller holds the folder's lock.
class FolderJournal
{
public:
    explicit FolderJournal(std::filesystem::path dir);
    ~FolderJournal();
    FolderJournal(const FolderJournal&) = delete;
    FolderJournal& operator=(const FolderJournal&) = delete;

    // Ops are applied in the order given. At most one Replace may overwrite an existing file,
    // and only as the last op before the Removes (a rename cannot be undone); Removes go last
    // and a failing Remove only leaves an unused file behind. Throws StoreError.
    void commit(std::vector<FileOp> ops);
    // Flushes what was changed in place and empties the journal. Returns false (leaving the
    // journal for the next opener to redo) when that fails.
    bool checkpoint();

    // Finishes the change an earlier writer left in the journal and removes the temporary files
    // of writers that stopped half way. The caller holds the lock. Returns "" when done, else
    // the folder's damage: the journal was refused whole (it names a file the store does not
    // write, a symbolic link, or a size no MetaStock file has) and nothing was applied or
    // removed. Throws StoreError when a file cannot be read or written.
    static std::string recover(const std::filesystem::path& dir, const FolderListing& listing);
    // For a reader: recover() unless a live writer holds the folder (it is busy with exactly
    // that). The folder's entries afterwards, and the damage recover() found ("" for none).
    struct Recovered
    {
        FolderListing listing;
        std::string refused;
    };
    static Recovered recoverForReading(const std::filesystem::path& dir);
    // Whether the folder shows signs of a writer that stopped half way.
    static bool needsRecovery(const FolderListing& listing);

    static constexpr const char* FileName = ".tarnwick-journal";
    static constexpr const char* TempSuffix = ".tarnwick-tmp";

private:
    std::string newTempName(const std::string& target);
    void openJournal();
    void rollBackJournal();

    std::filesystem::path m_dir;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::map<std::string, int> m_pending; // name -> bits: 1 written in place, 2 replaced or removed
    unsigned m_temps = 0;
};

} // namespace ms

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataFile.h"
#include "FileIo.h"
#include "FolderJournal.h"
#include "IndexLayout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace ms {

inline constexpr int MaxMasterFileNumber = 255;
inline constexpr int FirstXmasterFileNumber = 256;

// Field bits of a data record, and the order in which present fields are stored.
enum FieldBit : std::uint8_t
{
    FieldDate = 0x01,
    FieldHigh = 0x02,
    FieldLow = 0x04,
    FieldClose = 0x08,
    FieldVolume = 0x10,
    FieldOpen = 0x20,
    FieldOpenInterest = 0x40,
    FieldTime = 0x80,
};

// Bitset of a security from its field count and periodicity (MASTER has none of its own).
std::uint8_t bitsetFor(int fields, char periodicity);

// One security of a folder's index files. The raw index records are kept so that a rewrite
// preserves every byte this program does not itself change.
struct SecurityEntry
{
    int fileNumber = 0;
    bool inXmaster = false; // F256 and up: XMASTER and .MWD
    std::string symbol;     // Windows-1252 bytes, as stored
    std::string name;       // Windows-1252 bytes: the long name when one is known
    char periodicity = 'D';
    int interval = 0;
    int fields = 7;
    std::uint8_t bitset = 0x7F;
    std::int32_t firstDate = 0; // yyyymmdd, 0 = none
    std::int32_t lastDate = 0;
    std::string dataFileName; // as on disk, or the name a new file gets
    // Symbol and name as read: index text fields are rewritten only when these changed, so a
    // folder's own padding and abbreviations survive.
    std::string loadedSymbol;
    std::string loadedName;

    std::array<std::uint8_t, MasterRecordSize> master{};
    std::array<std::uint8_t, EmasterRecordSize> emaster{};
    std::array<std::uint8_t, XmasterRecordSize> xmaster{};
    bool hasEmaster = false; // an EMASTER record that agrees with MASTER was read
    int emasterSlot = 0;     // where that record was (1-based), 0 = none
    int slot = 0;            // its record in MASTER/EMASTER or XMASTER (1-based)
    // Changed since the index files were written: only such entries are encoded anew, every
    // other record keeps the bytes it had on disk.
    bool dirty = false;
};

// The index files of one folder: MASTER/EMASTER (F1..F255) and XMASTER (F256 and up).
class FolderIndex
{
public:
    // Reads the index files of `dir` (file names matched case-insensitively). A folder without
    // any index file has no securities. Throws StoreError for unreadable or unsound files.
    static FolderIndex load(const std::filesystem::path& dir);
    // The same with the folder's entries already listed (the caller just looked at them).
    static FolderIndex load(const std::filesystem::path& dir, FolderListing listing);
    // The index that index files with these contents (by name as listed) would give: what a
    // journal would leave, looked at before it is applied. Nothing is read from disk.
    static FolderIndex loadImages(const std::filesystem::path& dir, FolderListing listing,
                                  const std::map<std::string, Bytes>& images);

    const std::filesystem::path& dir() const { return m_dir; }
    std::vector<SecurityEntry>& securities() { return m_securities; }
    const std::vector<SecurityEntry>& securities() const { return m_securities; }

    // The index files for the current entries. XMASTER is written only when the folder has one
    // or needs one.
    std::vector<FileWrite> indexFiles() const;
    // The writes that bring the index files on disk to the current entries: only the records
    // (and headers) that differ, each in place. After committing them, call committed().
    std::vector<FileOp> changeOps() const;
    void committed(const std::vector<FileOp>& ops);
    // An entry was removed: the next change rewrites the records after it.
    void entryRemoved()
    {
        m_removed = true;
        m_touched.clear();
        changed();
    }
    // Entry `i` changed: its records are written by the next change.
    void touch(std::size_t i)
    {
        m_securities[i].dirty = true;
        m_touched.push_back(i);
    }
    // Entries were renamed or removed: lookups are rebuilt.
    void changed()
    {
        m_symbolLookup.built = m_nameLookup.built = false;
        m_symbolLookup.scans = m_nameLookup.scans = 0;
    }
    // The last entry is new (and changed): it gets the next record, lookups learn it.
    void added();

    // What could not be read soundly in the index files (empty for a sound index). A folder with
    // such damage is only read; damage to a data file only keeps its own security from writes.
    const std::vector<std::string>& damage() const { return m_damage; }
    // Something else wrong with the folder (a journal that was refused).
    void addDamage(std::string what) { m_damage.push_back(std::move(what)); }
    // The folder holds a MASTER, EMASTER or XMASTER (sound or not): it is a MetaStock folder.
    bool hasIndexFiles() const
    {
        return !m_masterName.empty() || !m_emasterName.empty() || !m_xmasterName.empty();
    }

    // An entry by symbol or name: the trimmed text exactly, else ignoring letter case; -1 when
    // none.
    long findSymbol(const std::string& utf8) const;
    long findName(const std::string& utf8) const;

    // A free file number and the data-file name for a new security. Throws when the folder is
    // full.
    int allocateFileNumber(const FolderListing& listing) const;
    // The folder's entries as listed when the index was loaded, plus files this index created.
    FolderListing& listing() { return m_listing; }
    std::string dataFileNameFor(int fileNumber) const;

    // true when the index files on disk are no longer the ones this index was read from.
    bool changedOnDisk() const;

    // Name on disk of an index file ("MASTER", "EMASTER", "XMASTER"), keeping the folder's case.
    std::filesystem::path indexPath(const std::string& upperName) const;

private:
    static FolderIndex load(const std::filesystem::path& dir, FolderListing listing,
                            const std::map<std::string, Bytes>* images);

    std::filesystem::path m_dir;
    std::vector<SecurityEntry> m_securities;
    std::string m_masterName, m_emasterName, m_xmasterName; // on disk, "" when absent
    bool m_lowerCase = false; // the folder writes its file names in lower case
    std::array<std::uint8_t, MasterRecordSize> m_masterHeader{};
    std::array<std::uint8_t, EmasterRecordSize> m_emasterHeader{};
    std::array<std::uint8_t, XmasterRecordSize> m_xmasterHeader{};
    bool m_hasXmasterHeader = false;
    std::vector<FileWrite> m_read;     // index files as on disk
    std::vector<std::string> m_stamps; // identity (inode, size, time) of each index file as read
    std::vector<std::string> stamps() const;
    std::vector<std::string> m_damage;
    FolderListing m_listing;
    bool m_brokenXmaster = false; // an XMASTER without its signature is on disk
    bool m_aligned = false;       // EMASTER lists MASTER's securities slot for slot
    bool m_removed = false;
    // Entries by trimmed UTF-8 text, exactly and in upper case (the first entry of a text). A
    // command searches once or twice: those searches scan the entries, the maps are built for
    // a caller that keeps searching.
    struct Lookup
    {
        bool built = false;
        int scans = 0;
        std::unordered_map<std::string, long> exact, upper;
    };
    mutable Lookup m_symbolLookup, m_nameLookup;
    long find(Lookup& lookup, std::string SecurityEntry::*field, const std::string& utf8) const;
    void renumber();                    // slots, counts and highest file numbers from the entries
    std::vector<std::size_t> m_touched; // entries changed since the last write
    int m_masterCount = 0, m_xmasterCount = 0, m_highest = 0,
        m_highestX = FirstXmasterFileNumber - 1;
    std::uint32_t m_folderDate = 0; // XMASTER's date shared by its records
    void learn(std::size_t i) const;
    Bytes* onDisk(const std::string& name);
    const Bytes* onDisk(const std::string& name) const;
};

// checkDataFile of a security's data file for a reader, who does not hold the folder's lock:
// rows after the count are looked at again once no writer holds the folder (waiting up to
// lockWait()) and a change one left half made is finished, since an append shows them until
// it writes the count. Left as found when the lock cannot be had.
DataFileCheck settledDataFileCheck(const std::filesystem::path& dir, const SecurityEntry& e);
// What is wrong with the data file of one security, or "" when it reads soundly: what
// checkDataFile finds (settledDataFileCheck unless the caller holds the folder's lock), else a
// row whose date does not decode, else why it cannot be read.
std::string securityDamage(const std::filesystem::path& dir, const SecurityEntry& e,
                           bool locked = false);
// "ABC (F2.DAT)": the symbol (else the name) and the data file, for messages.
std::string securityLabel(const SecurityEntry& e);

struct DamagedSecurity
{
    std::string security; // securityLabel
    std::string damage;   // names the data file
};

// The damage of a folder: of its index files (the whole folder is only read) and of each
// security's data file (that security is only read, the others are written as ever).
struct FolderCheck
{
    bool hasIndexFiles = false; // false: no MetaStock folder at all
    std::vector<std::string> index;
    std::vector<DamagedSecurity> securities;
    // Every line: the index's, then the securities', in index order.
    std::vector<std::string> lines() const;
};
// Throws StoreError when the folder cannot be read at all.
FolderCheck examineFolder(const std::filesystem::path& dir);
// examineFolder's lines.
std::vector<std::string> checkFolder(const std::filesystem::path& dir);

// Maximum number of securities one folder may hold.
inline constexpr int MaxSecuritiesPerFolder = 6000;

} // namespace ms

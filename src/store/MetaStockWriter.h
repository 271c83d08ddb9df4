// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataFile.h"
#include "FolderIndex.h"
#include "FolderJournal.h"
#include "FolderLock.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ms {

// One security for CreateSecurities: periodicity 1 daily, 2 weekly, 3 monthly; `firstDate`
// (yyyymmdd, 0 for none) is kept as its first date.
struct NewSecurity
{
    std::string symbol;
    std::string name;
    int periodicity = 1;
    std::int32_t firstDate = 0;
};

// Changes a MetaStock folder. Texts are UTF-8 (stored as Windows-1252); dates are yyyymmdd, as
// numbers or as 8-digit text. Every failure throws StoreError and leaves the files as they were.
//
// Rules this writer keeps:
// - New securities get 7 fields (date, open, high, low, close, volume, open interest). The
//   first 255 file numbers (F1..F255, .DAT) live in MASTER and EMASTER, the lowest free one is
//   taken; further securities go to XMASTER (F256 up, .MWD). A folder holds at most 6,000.
// - One record per date (per date and time for intraday): AddRecord on a stored day replaces it,
//   and records stay in date order whatever order they arrive in.
// - DeleteRecordRange(from, to) removes both ends and everything between; from > to removes
//   nothing.
// - Time and open interest -1 mean "not given": AddRecord stores 0, ChangeRecord keeps the stored
//   open interest.
// - Record changes reach the disk on SaveSecurity, CloseSecurity and CloseFolder. A writer
//   destroyed with unsaved changes leaves the files as they were. Security changes (create,
//   rename, delete) are written at once.
// - When the last record goes, the first date stays in the index files and the last date
//   becomes 0, so a new security keeps the first date it was created with.
// - One writer at a time per folder: OpenFolder takes the folder's lock (waiting up to
//   lockWait(), then FolderBusyError) and CloseFolder or the destructor gives it back. Keep a
//   writer open only while writing.
// - Every change (data file and the index records it touches) happens completely or not at
//   all, even across a crash (FolderJournal). Only changed records are written: an append adds
//   rows in place, other changes replace the data file; other securities' bytes stay as they are.
// - A folder whose index files the reader could not read soundly is never written: OpenFolder
//   (and CreateFolder) throw FolderDamagedError naming the damage. A security whose data file
//   is damaged (checkDataFile, or a row without a date) is never written either: opening,
//   changing or deleting it throws SecurityDamagedError naming the damage; the folder's other
//   securities are written, and new ones created, as ever.
class MetaStockWriter
{
public:
    MetaStockWriter();
    ~MetaStockWriter();
    MetaStockWriter(MetaStockWriter&&) noexcept;
    MetaStockWriter& operator=(MetaStockWriter&&) noexcept;

    // Creates the folder (and its parents) when missing, with empty index files when it has none.
    void CreateFolder(const std::string& path);
    void OpenFolder(const std::string& path);
    // Saves the open security's changes, then ends work in the folder.
    void CloseFolder();

    // Creates an empty security (periodicity 1 daily, 2 weekly, 3 monthly) and opens it.
    void CreateSecurity(const std::string& symbol, const std::string& name, int periodicity);
    // The same, but the security is written with its records by the next SaveSecurity (or
    // CloseSecurity/CloseFolder) in one change: until then nobody sees it, and a writer dropped
    // before leaves nothing behind.
    void StageSecurity(const std::string& symbol, const std::string& name, int periodicity);
    // Creates all of them, empty, in one change: either every one exists afterwards or none
    // does, even across a crash. Nothing is created when any of them cannot be (a symbol
    // already in the folder or twice in the list, a bad symbol or name, a full folder). Leaves
    // no security open.
    void CreateSecurities(const std::vector<NewSecurity>& securities);
    void OpenSecurityByName(const std::string& name);
    void OpenSecurityBySymbol(const std::string& symbol);
    bool SecurityExists(const std::string& symbol);
    void DeleteSecurity(const std::string& symbol);
    void ChangeSecurity(const std::string& oldSymbol, const std::string& newName,
                        const std::string& newSymbol);
    void SaveSecurity();
    // Saves the changes, then closes the security. Does nothing when none is open.
    void CloseSecurity();

    // Room for this many records in the open security, so a long import does not grow them
    // step by step.
    void ReserveRecords(std::size_t count);
    void AddRecord(std::int32_t date, std::int32_t time, double open, double high, double low,
                   double close, double volume, double openInterest);
    // The same as AddRecord for each of them in turn (time and open interest -1 as there).
    void AddRecords(std::vector<Record> records);
    bool RecordExists(const std::string& date);
    void DeleteRecord(const std::string& date);
    // The one record of this date and intraday time ("hhmmss"; "-1" means every record of the
    // date, as above).
    void DeleteRecord(const std::string& date, const std::string& time);
    void DeleteRecordRange(const std::string& from, const std::string& to);
    // `time` is "-1" (or a time hhmmss for intraday); `timeNumber` is not used.
    void ChangeRecord(const std::string& date, const std::string& time, std::int32_t timeNumber,
                      double open, double high, double low, double close, double volume,
                      double openInterest);

    // First date of the open security as its index files hold it (0 = none).
    std::int32_t SecurityFirstDate();

    // The open security's records, oldest first (what the next save writes).
    const std::vector<Record>& records() const;

private:
    FolderIndex& folder();
    void openSecurity(long index, const std::string& wanted);
    SecurityEntry& current();
    void reloadIndex();         // when another writer changed the folder
    void discardIndexChanges(); // back to what is on disk
    std::string describeCurrent() const;
    // Commits `before`, the index changes and `after` as one change.
    void commit(std::vector<FileOp> before, std::vector<FileOp> after = {});
    void ensureWritable() const;
    // Throws SecurityDamagedError when the data file of `e` is damaged.
    void ensureWritable(const SecurityEntry& e) const;
    [[noreturn]] void refuseSecurity(const SecurityEntry& e, const std::string& damage) const;
    void openFolder(const std::string& path);
    std::int32_t parseDate(const std::string& text) const;
    void save(bool closing);
    // The open security's whole data file as a change (`what` names it in errors).
    void wholeFile(FileOp& op, const SecurityEntry& e, const std::string& what) const;

    std::optional<FolderLock> m_lock; // destroyed last
    std::unique_ptr<FolderJournal> m_journal;
    std::optional<FolderIndex> m_folder;
    std::vector<Record> m_loaded;    // the open security's records as on disk
    std::optional<int> m_fileNumber; // the open security
    std::size_t m_currentAt = 0;     // its place in the index, when still right
    std::vector<Record> m_records;
    std::int32_t m_firstDate = 0; // first date while records were held; kept when all are gone
    bool m_dirty = false;
    bool m_staged = false; // the open security is not on disk yet
    void recordsChanged();
};

} // namespace ms

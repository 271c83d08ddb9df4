// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataFile.h"
#include "FolderIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace ms {

// Reads a MetaStock folder: lists its securities and hands out the records of one of them,
// oldest first. Texts are UTF-8; dates are yyyymmdd numbers (0 = none). Every failure throws
// StoreError.
//
// Listing:  OpenDirectory; while MoreSecurities() > 0: NextSecurity, Security* getters.
// Reading:  OpenDirectory; OpenSecurityBySymbol/ByName; while MoreRecords() > 0: NextRecord,
//           Record* getters; CloseCurrentSecurity; CloseDirectory (either order).
class MetaStockReader
{
public:
    void OpenDirectory(const std::string& path);
    void CloseDirectory();

    // Securities not yet visited by NextSecurity, in index order (MASTER/EMASTER, then XMASTER).
    int MoreSecurities() const;
    void NextSecurity();

    // Opens a security by its name or symbol (blanks around it ignored; an exact match first,
    // then one that differs only in letter case) and reads its records.
    void OpenSecurityByName(const std::string& name);
    void OpenSecurityBySymbol(const std::string& symbol);
    // Opens the security whose data file has this name (any letter case), for folders whose
    // securities have no symbol.
    void OpenSecurityByFileName(const std::string& fileName);
    void CloseCurrentSecurity();
    // Makes a security the current one for the Security* getters without reading its records
    // (for callers that only need its index dates); throws when it is not in the folder.
    void SelectSecurityBySymbol(const std::string& symbol);

    // The security last reached by NextSecurity or opened.
    std::int32_t SecurityFirstDate() const;
    std::int32_t SecurityLastDate() const;
    std::string SecurityFileName() const; // data file's name as it is on disk
    std::string SecurityName() const;
    std::string SecuritySymbol() const;
    // 1 daily, 2 weekly, 3 monthly, 4 intraday.
    int SecurityPeriodicity() const;
    int SecurityFieldCount() const;
    int SecurityInterval() const;
    // Records of the listed security by its data file's header, without reading them; -1 when
    // the data file cannot be read.
    int SecurityRecordCount() const;
    // The same with what is wrong with that data file by its size and header (checkDataFile),
    // in one look at it.
    DataFileCheck SecurityFileCheck() const;
    // What is wrong with the opened security's data file ("" when sound): what checkDataFile
    // finds, else a row whose date does not decode.
    const std::string& RecordsDamage() const;
    // What the reader had to skip or cut in the index files (empty for a sound folder).
    const std::vector<std::string>& FolderDamage() const;

    int RecordCount() const;
    // 2 is the one reading mode: records oldest first. Other values are accepted and read the
    // same way.
    void SetReadMode(int mode);
    int MoreRecords() const;
    void NextRecord();

    std::int32_t RecordDate() const;
    std::int32_t RecordTime() const;
    double RecordOpen() const;
    double RecordHigh() const;
    double RecordLow() const;
    double RecordClose() const;
    double RecordVolume() const;
    double RecordOpenInterest() const;
    // The current record as stored (single-precision values), for bulk readers such as the
    // CSV export.
    const Record& CurrentRecord() const { return record(); }
    // The current security's index entry (data file, layout), for readers of many data files.
    const SecurityEntry& CurrentSecurity() const { return security(); }
    const FolderIndex& CurrentFolder() const { return folder(); }

private:
    const FolderIndex& folder() const;
    const SecurityEntry& security() const;
    const Record& record() const;
    void open(std::size_t index);

    std::optional<FolderIndex> m_folder;
    std::size_t m_listed = 0;             // securities visited by NextSecurity
    std::optional<std::size_t> m_current; // index of the current security
    bool m_recordsOpen = false;
    std::vector<Record> m_records;
    std::size_t m_nextRecord = 0; // records handed out so far
    mutable std::optional<std::string> m_recordsDamage;
};

// Finds a security by symbol or name: exact match of the trimmed text first, then ignoring
// letter case. Returns the index into `entries`, or -1.
long findBySymbol(const std::vector<SecurityEntry>& entries, const std::string& utf8Symbol);
long findByName(const std::vector<SecurityEntry>& entries, const std::string& utf8Name);

std::string trimmed(const std::string& s);

} // namespace ms

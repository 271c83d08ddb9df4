// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetaStockWriter.h"

#include "Codec.h"
#include "MetaStockReader.h"
#include "StoreError.h"

#include <cstring>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace ms {

namespace {

// Rows appended in place also go through the journal, so they are written twice; a longer
// append is cheaper as a new file.
constexpr std::size_t InPlaceAppendLimit = 64 * 1024;

std::string checkedSymbol(const std::string& utf8)
{
    const std::string symbol = utf8ToCp1252(trimmed(utf8), "symbol " + trimmed(utf8));
    if (symbol.empty())
        throw StoreError("a security needs a symbol");
    if (symbol.size() > MaxSymbolLength)
        throw StoreError("symbol " + trimmed(utf8) + ": a MetaStock symbol has at most " +
                         std::to_string(MaxSymbolLength) + " characters");
    return symbol;
}

std::string checkedName(const std::string& utf8)
{
    const std::string name = utf8ToCp1252(trimmed(utf8), "name " + trimmed(utf8));
    if (name.size() > MaxLongNameLength)
        throw StoreError("name " + trimmed(utf8) + ": a MetaStock name has at most " +
                         std::to_string(MaxLongNameLength) + " characters");
    return name;
}

bool sameKey(const Record& a, const Record& b)
{
    return a.date == b.date && a.time == b.time;
}

bool before(const Record& a, const Record& b)
{
    return a.date != b.date ? a.date < b.date : a.time < b.time;
}

} // namespace

MetaStockWriter::MetaStockWriter() = default;
MetaStockWriter::MetaStockWriter(MetaStockWriter&&) noexcept = default;
MetaStockWriter& MetaStockWriter::operator=(MetaStockWriter&&) noexcept = default;

MetaStockWriter::~MetaStockWriter()
{
    // Unsaved record changes are dropped; what was committed is flushed before the lock goes.
    m_journal.reset();
}

FolderIndex& MetaStockWriter::folder()
{
    if (!m_folder)
        throw StoreError("no folder is open");
    return *m_folder;
}

SecurityEntry& MetaStockWriter::current()
{
    if (!m_fileNumber)
        throw StoreError("no security is open");
    auto& entries = folder().securities();
    // Asked for at every record: remember where it stands.
    if (m_currentAt < entries.size() && entries[m_currentAt].fileNumber == *m_fileNumber)
        return entries[m_currentAt];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].fileNumber == *m_fileNumber) {
            m_currentAt = i;
            return entries[i];
        }
    throw StoreError("the open security is no longer in " + folder().dir().string());
}

std::string MetaStockWriter::describeCurrent() const
{
    return m_folder && m_fileNumber
               ? (m_folder->dir() / m_folder->dataFileNameFor(*m_fileNumber)).string()
               : std::string("security");
}

void MetaStockWriter::reloadIndex()
{
    // Only another program can change the folder while we hold its lock; then read it again.
    if (folder().changedOnDisk())
        discardIndexChanges();
}

void MetaStockWriter::discardIndexChanges()
{
    m_folder = FolderIndex::load(folder().dir());
}

void MetaStockWriter::ensureWritable() const
{
    const std::vector<std::string>& damage = m_folder->damage();
    if (damage.empty())
        return;
    std::string what = m_folder->dir().string() + " is damaged, nothing was written: ";
    for (std::size_t i = 0; i < damage.size() && i < 3; ++i)
        what += (i ? "; " : "") + damage[i];
    if (damage.size() > 3)
        what +=
            "; and " + std::to_string(damage.size() - 3) + " more (tarnwick-cli check lists them)";
    throw FolderDamagedError(what);
}

void MetaStockWriter::refuseSecurity(const SecurityEntry& e, const std::string& damage) const
{
    throw SecurityDamagedError(m_folder->dir().string() + ": " + securityLabel(e) +
                               " is damaged, nothing was written: " + damage);
}

void MetaStockWriter::ensureWritable(const SecurityEntry& e) const
{
    // A staged security has no data file yet.
    if (m_staged && m_fileNumber == e.fileNumber)
        return;
    if (const std::string damage = securityDamage(m_folder->dir(), e, true); !damage.empty())
        refuseSecurity(e, damage);
}

void MetaStockWriter::commit(std::vector<FileOp> before, std::vector<FileOp> after)
{
    std::vector<FileOp> indexOps = folder().changeOps();
    std::vector<FileOp> ops = std::move(before);
    ops.insert(ops.end(), indexOps.begin(), indexOps.end());
    for (FileOp& op : after)
        ops.push_back(std::move(op));
    try {
        m_journal->commit(std::move(ops));
    } catch (...) {
        discardIndexChanges();
        throw;
    }
    folder().committed(indexOps);
}

void MetaStockWriter::openFolder(const std::string& path)
{
    m_lock = FolderLock::acquire(path);
    try {
        FolderListing listing = listFolder(path);
        std::string refused;
        if (FolderJournal::needsRecovery(listing)) {
            refused = FolderJournal::recover(path, listing);
            listing = listFolder(path);
        }
        m_folder = FolderIndex::load(path, std::move(listing));
        // A refused journal stays as it is: writing would empty it.
        if (!refused.empty())
            m_folder->addDamage(std::move(refused));
        // Refused before anything is asked or read for it: a partial read is never written back.
        ensureWritable();
        m_journal = std::make_unique<FolderJournal>(path);
    } catch (...) {
        m_folder.reset();
        m_lock.reset();
        throw;
    }
}

void MetaStockWriter::CreateFolder(const std::string& path)
{
    CloseFolder();
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path))
        throw StoreError(path + ": cannot create folder (" + (ec ? ec.message() : "not a folder") +
                         ")");
    openFolder(path);
    try {
        if (m_folder->listing().find("MASTER").empty() &&
            m_folder->listing().find("EMASTER").empty()) {
            ensureWritable();
            commit({});
        }
    } catch (...) {
        CloseFolder();
        throw;
    }
    CloseFolder();
}

void MetaStockWriter::OpenFolder(const std::string& path)
{
    CloseFolder();
    if (!fs::is_directory(path))
        throw StoreError(path + ": no such folder");
    openFolder(path);
}

void MetaStockWriter::CloseFolder()
{
    if (m_folder) {
        try {
            CloseSecurity();
        } catch (...) {
            m_fileNumber.reset();
            m_records.clear();
            m_journal.reset();
            m_folder.reset();
            m_lock.reset();
            throw;
        }
    }
    m_journal.reset();
    m_folder.reset();
    m_lock.reset();
}

void MetaStockWriter::CreateSecurity(const std::string& symbolText, const std::string& nameText,
                                     int periodicity)
{
    StageSecurity(symbolText, nameText, periodicity);
    SaveSecurity();
}

void MetaStockWriter::StageSecurity(const std::string& symbolText, const std::string& nameText,
                                    int periodicity)
{
    CloseSecurity();
    const std::string symbol = checkedSymbol(symbolText);
    std::string name = checkedName(nameText);
    if (name.empty())
        name = symbol;
    if (periodicity < 1 || periodicity > 3)
        throw StoreError("periodicity " + std::to_string(periodicity) +
                         " is not 1 (daily), 2 (weekly) or 3 (monthly)");
    reloadIndex();
    ensureWritable();
    FolderIndex& index = folder();
    if (index.findSymbol(cp1252ToUtf8(symbol)) >= 0)
        throw StoreError("Security " + trimmed(symbolText) + " already exists in " +
                         index.dir().string());

    SecurityEntry e;
    e.fileNumber = index.allocateFileNumber(index.listing());
    e.inXmaster = e.fileNumber >= FirstXmasterFileNumber;
    e.symbol = symbol;
    e.name = name;
    e.periodicity = "DWM"[periodicity - 1];
    e.fields = 7;
    e.bitset = bitsetFor(7, e.periodicity);
    e.dataFileName = index.dataFileNameFor(e.fileNumber);
    e.dirty = true;
    index.securities().push_back(e);
    index.added();
    m_fileNumber = e.fileNumber;
    m_records.clear();
    m_loaded.clear();
    m_firstDate = 0;
    m_staged = true;
    m_dirty = true;
}

void MetaStockWriter::CreateSecurities(const std::vector<NewSecurity>& securities)
{
    CloseSecurity();
    reloadIndex();
    ensureWritable();
    FolderIndex& index = folder();
    // Everything is checked before the index changes, so a refusal leaves it as it was.
    std::vector<SecurityEntry> entries;
    entries.reserve(securities.size());
    std::set<std::string> listed;
    for (const NewSecurity& s : securities) {
        const std::string symbol = checkedSymbol(s.symbol);
        std::string name = checkedName(s.name);
        if (name.empty())
            name = symbol;
        if (s.periodicity < 1 || s.periodicity > 3)
            throw StoreError("periodicity " + std::to_string(s.periodicity) +
                             " is not 1 (daily), 2 (weekly) or 3 (monthly)");
        if (s.firstDate && !isStorableDate(s.firstDate))
            throw StoreError("symbol " + trimmed(s.symbol) + ": " + std::to_string(s.firstDate) +
                             " cannot be stored: MetaStock files hold dates from " + StorableDates);
        if (index.findSymbol(cp1252ToUtf8(symbol)) >= 0)
            throw StoreError("Security " + trimmed(s.symbol) + " already exists in " +
                             index.dir().string());
        // Symbols match ignoring letter case, as findSymbol does.
        if (!listed.insert(upper(cp1252ToUtf8(symbol))).second)
            throw StoreError("Security " + trimmed(s.symbol) + " is listed twice");
        SecurityEntry e;
        e.symbol = symbol;
        e.name = name;
        e.periodicity = "DWM"[s.periodicity - 1];
        e.fields = 7;
        e.bitset = bitsetFor(7, e.periodicity);
        e.firstDate = s.firstDate;
        e.lastDate = 0;
        e.dirty = true;
        entries.push_back(std::move(e));
    }
    if (entries.empty())
        return;
    std::vector<FileOp> dataFiles;
    try {
        for (SecurityEntry& e : entries) {
            e.fileNumber = index.allocateFileNumber(index.listing());
            e.inXmaster = e.fileNumber >= FirstXmasterFileNumber;
            e.dataFileName = index.dataFileNameFor(e.fileNumber);
            // New files only, put in place before the index names them: undone on a failure.
            FileOp data;
            data.kind = FileOp::Replace;
            data.name = e.dataFileName;
            data.bytes = encodeDataFile({}, e.fields, e.bitset, e.dataFileName);
            dataFiles.push_back(std::move(data));
            index.securities().push_back(e);
            index.added();
        }
    } catch (...) {
        discardIndexChanges();
        throw;
    }
    commit(std::move(dataFiles));
    for (const SecurityEntry& e : entries)
        folder().listing().add(e.dataFileName);
}

void MetaStockWriter::openSecurity(long index, const std::string& wanted)
{
    if (index < 0)
        throw StoreError("Security " + trimmed(wanted) + " not found in " +
                         folder().dir().string());
    const SecurityEntry& e = folder().securities()[std::size_t(index)];
    // Refused before its rows are asked for: a partial read is never written back.
    if (const std::string damage =
            checkDataFile(folder().dir() / e.dataFileName, e.fields, e.bitset).damage;
        !damage.empty())
        refuseSecurity(e, damage);
    m_records = readDataFile(folder().dir() / e.dataFileName, e.fields, e.bitset);
    // A row whose date does not decode would be written back as a guess.
    const std::string bad = undecodableRecord(m_records, e.dataFileName);
    if (!bad.empty()) {
        m_records.clear();
        refuseSecurity(e, bad);
    }
    m_loaded = m_records;
    m_fileNumber = e.fileNumber;
    m_firstDate = e.firstDate;
    m_dirty = false;
}

void MetaStockWriter::OpenSecurityByName(const std::string& name)
{
    CloseSecurity();
    reloadIndex();
    openSecurity(folder().findName(name), name);
}

void MetaStockWriter::OpenSecurityBySymbol(const std::string& symbol)
{
    CloseSecurity();
    reloadIndex();
    openSecurity(folder().findSymbol(symbol), symbol);
}

bool MetaStockWriter::SecurityExists(const std::string& symbol)
{
    reloadIndex();
    return folder().findSymbol(symbol) >= 0;
}

void MetaStockWriter::DeleteSecurity(const std::string& symbol)
{
    reloadIndex();
    ensureWritable();
    auto& entries = folder().securities();
    const long i = folder().findSymbol(symbol);
    if (i < 0)
        throw StoreError("Security " + trimmed(symbol) + " not found in " +
                         folder().dir().string());
    const SecurityEntry gone = entries[std::size_t(i)];
    ensureWritable(gone);
    if (m_fileNumber == gone.fileNumber) {
        m_fileNumber.reset();
        m_records.clear();
        m_dirty = false;
        m_staged = false;
    }
    entries.erase(entries.begin() + i);
    folder().entryRemoved();
    // The data file (and its field description) go last: a failure there only leaves an unused
    // file.
    std::vector<FileOp> after;
    FileOp data;
    data.kind = FileOp::Remove;
    data.name = gone.dataFileName;
    after.push_back(data);
    const std::string stem = gone.dataFileName.substr(0, gone.dataFileName.find('.'));
    const std::string dop = folder().listing().find(stem + ".DOP");
    if (!dop.empty()) {
        data.name = dop;
        after.push_back(data);
    }
    commit({}, std::move(after));
    std::erase_if(folder().listing().names,
                  [&](const auto& n) { return n.second == gone.dataFileName || n.second == dop; });
}

void MetaStockWriter::ChangeSecurity(const std::string& oldSymbol, const std::string& newName,
                                     const std::string& newSymbolText)
{
    const std::string symbol = checkedSymbol(newSymbolText);
    std::string name = checkedName(newName);
    if (name.empty())
        name = symbol;
    reloadIndex();
    ensureWritable();
    auto& entries = folder().securities();
    const long i = folder().findSymbol(oldSymbol);
    if (i < 0)
        throw StoreError("Security " + trimmed(oldSymbol) + " not found in " +
                         folder().dir().string());
    const long clash = folder().findSymbol(cp1252ToUtf8(symbol));
    if (clash >= 0 && clash != i)
        throw StoreError("Security " + trimmed(newSymbolText) + " already exists in " +
                         folder().dir().string());
    ensureWritable(entries[std::size_t(i)]);
    entries[std::size_t(i)].symbol = symbol;
    entries[std::size_t(i)].name = name;
    folder().touch(std::size_t(i));
    folder().changed();
    commit({});
}

void MetaStockWriter::SaveSecurity()
{
    save(false);
}

void MetaStockWriter::wholeFile(FileOp& op, const SecurityEntry& e, const std::string& what) const
{
    const std::size_t recordSize = 4 * std::size_t(e.fields);
    const std::size_t size = recordSize * (m_records.size() + 1);
    if (size <= 512 * 1024) {
        op.bytes = encodeDataFile(m_records, e.fields, e.bitset, what);
        return;
    }
    // A long history is encoded piece by piece as it is written, not held twice.
    const int fields = e.fields;
    const std::uint8_t bitset = e.bitset;
    op.fill = [this, fields, bitset](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
        encodeDataFilePiece(m_records, fields, bitset, offset, out, n);
    };
    op.fillSize = size;
    op.fillUnit = recordSize;
}

void MetaStockWriter::save(bool closing)
{
    if (!m_fileNumber || !m_dirty)
        return;
    reloadIndex();
    ensureWritable();
    SecurityEntry& e = current();
    if (!m_records.empty()) {
        e.firstDate = m_records.front().date;
        e.lastDate = m_records.back().date;
    } else {
        // The first date stays: it is the date the security starts from.
        if (m_firstDate)
            e.firstDate = m_firstDate;
        e.lastDate = 0;
    }
    folder().touch(m_currentAt);
    const fs::path dataPath = folder().dir() / e.dataFileName;
    if (m_records.size() > MaxRecordsPerFile)
        throw StoreError(dataPath.string() + ": a MetaStock security holds at most " +
                         std::to_string(MaxRecordsPerFile) + " records");
    const std::size_t recordSize = 4 * std::size_t(e.fields);
    const std::size_t kept = m_loaded.size();
    const bool appended =
        m_records.size() >= kept &&
        (kept == 0 || std::memcmp(m_records.data(), m_loaded.data(), kept * sizeof(Record)) == 0);
    std::vector<FileOp> before, after;
    if (m_staged) {
        // The new data file first: until the index names it, nobody reads it.
        FileOp data;
        data.kind = FileOp::Replace;
        data.name = e.dataFileName;
        wholeFile(data, e, dataPath.string());
        before.push_back(std::move(data));
    } else if (appended && m_records.size() > kept &&
               (m_records.size() - kept) * recordSize <= InPlaceAppendLimit) {
        // New rows after the old ones, then the count that makes them visible.
        FileOp rows;
        rows.name = e.dataFileName;
        rows.offset = (kept + 1) * recordSize;
        rows.bytes.resize((m_records.size() - kept) * recordSize);
        encodeRows(m_records.data() + kept, m_records.size() - kept, e.fields, e.bitset,
                   rows.bytes.data());
        FileOp count;
        count.name = e.dataFileName;
        count.offset = 2;
        count.bytes.resize(2);
        putU16(count.bytes.data(), std::uint16_t(m_records.size() + 1));
        before.push_back(std::move(rows));
        before.push_back(std::move(count));
    } else if (!appended || m_records.size() > kept) {
        // Anything else (or a long history at once) replaces the file; that cannot be undone,
        // so it comes last.
        FileOp data;
        data.kind = FileOp::Replace;
        data.name = e.dataFileName;
        wholeFile(data, e, dataPath.string());
        after.push_back(std::move(data));
    }
    const std::string dataName = e.dataFileName;
    try {
        commit(std::move(before), std::move(after));
    } catch (...) {
        if (m_staged) {
            // The index was read again without it: nothing of it exists.
            m_staged = false;
            m_fileNumber.reset();
            m_records.clear();
            m_dirty = false;
        }
        throw;
    }
    if (m_staged) {
        folder().listing().add(dataName);
        m_staged = false;
    }
    // What is on disk now; a security being closed needs no copy of it.
    if (closing)
        m_loaded.clear();
    else
        m_loaded = m_records;
    m_dirty = false;
}

void MetaStockWriter::CloseSecurity()
{
    if (!m_fileNumber)
        return;
    save(true);
    m_fileNumber.reset();
    m_records.clear();
}

void MetaStockWriter::ReserveRecords(std::size_t count)
{
    current();
    m_records.reserve(std::min(count, MaxRecordsPerFile));
}

void MetaStockWriter::recordsChanged()
{
    if (!m_records.empty())
        m_firstDate = m_records.front().date;
    m_dirty = true;
}

std::int32_t MetaStockWriter::SecurityFirstDate()
{
    return current().firstDate;
}

const std::vector<Record>& MetaStockWriter::records() const
{
    return m_records;
}

std::int32_t MetaStockWriter::parseDate(const std::string& text) const
{
    const std::string t = trimmed(text);
    std::int32_t n = 0;
    bool digits = t.size() == 8;
    for (const char c : t) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        n = n * 10 + (c - '0');
    }
    if (!digits || !isValidDateNumber(n))
        throw StoreError("\"" + t + "\" is not a date in the form yyyymmdd");
    return n;
}

void MetaStockWriter::AddRecord(std::int32_t date, std::int32_t time, double open, double high,
                                double low, double close, double volume, double openInterest)
{
    current();
    if (!isValidDateNumber(date))
        throw StoreError(describeCurrent() + ": " + std::to_string(date) +
                         " is not a date in the form yyyymmdd");
    if (!isStorableDate(date))
        throw StoreError(describeCurrent() + ": " + std::to_string(date) +
                         " cannot be stored: MetaStock files hold dates from " + StorableDates);
    if (time < 0)
        time = 0;
    if (openInterest == -1)
        openInterest = 0;
    for (const double v : {open, high, low, close, volume, openInterest})
        if (!fitsMbf(v))
            throw StoreError(describeCurrent() + ": the value " + std::to_string(v) +
                             " cannot be stored in a MetaStock file");
    const SecurityEntry& e = current();
    if (e.periodicity != 'I')
        time = 0;
    Record r{date,       time,         float(open),   float(high),
             float(low), float(close), float(volume), float(openInterest)};
    if (m_records.empty() || before(m_records.back(), r)) {
        // After the last one, as rows mostly come.
        if (m_records.size() >= MaxRecordsPerFile)
            throw StoreError(describeCurrent() + ": a MetaStock security holds at most " +
                             std::to_string(MaxRecordsPerFile) + " records");
        m_records.push_back(r);
        recordsChanged();
        return;
    }
    auto it = std::lower_bound(m_records.begin(), m_records.end(), r, before);
    if (it != m_records.end() && sameKey(*it, r)) {
        *it = r;
    } else {
        if (m_records.size() >= MaxRecordsPerFile)
            throw StoreError(describeCurrent() + ": a MetaStock security holds at most " +
                             std::to_string(MaxRecordsPerFile) + " records");
        m_records.insert(it, r);
    }
    recordsChanged();
}

void MetaStockWriter::AddRecords(std::vector<Record> records)
{
    const SecurityEntry& e = current();
    // Sound rows in date order after the stored ones (an import of a whole history) are taken
    // as they are; anything else goes row by row.
    const bool fits = m_records.size() + records.size() <= MaxRecordsPerFile;
    bool sound = true, inOrder = true;
    const Record* last = m_records.empty() ? nullptr : &m_records.back();
    for (Record& r : records) {
        if (r.time < 0 || e.periodicity != 'I')
            r.time = 0;
        if (r.openInterest == -1)
            r.openInterest = 0;
        sound = sound && isStorableDate(r.date) && fitsMbf(r.open) && fitsMbf(r.high) &&
                fitsMbf(r.low) && fitsMbf(r.close) && fitsMbf(r.volume) && fitsMbf(r.openInterest);
        inOrder = inOrder && (!last || before(*last, r));
        last = &r;
    }
    inOrder = inOrder && sound && fits;
    if (!inOrder) {
        // Sound rows in another order (a history newest first) are put in date order first, so
        // each lands after the last instead of shifting every row behind it. The sort is stable:
        // of two rows for one day the later still wins, and the outcome is the one row by row.
        if (sound && fits)
            std::stable_sort(records.begin(), records.end(), before);
        m_records.reserve(std::min(m_records.size() + records.size(), MaxRecordsPerFile));
        for (const Record& r : records)
            AddRecord(r.date, r.time, r.open, r.high, r.low, r.close, r.volume, r.openInterest);
        return;
    }
    if (records.empty())
        return;
    if (m_records.empty())
        m_records = std::move(records);
    else
        m_records.insert(m_records.end(), records.begin(), records.end());
    recordsChanged();
}

bool MetaStockWriter::RecordExists(const std::string& dateText)
{
    current();
    const std::int32_t date = parseDate(dateText);
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const Record& r) { return r.date == date; });
}

void MetaStockWriter::DeleteRecord(const std::string& dateText)
{
    current();
    const std::int32_t date = parseDate(dateText);
    if (std::erase_if(m_records, [&](const Record& r) { return r.date == date; }) > 0)
        recordsChanged();
}

void MetaStockWriter::DeleteRecord(const std::string& dateText, const std::string& timeText)
{
    const std::string t = trimmed(timeText);
    if (t.empty() || t == "-1")
        return DeleteRecord(dateText);
    current();
    const std::int32_t date = parseDate(dateText);
    std::int32_t time = -1;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), time);
    if (ec != std::errc() || end != t.data() + t.size() || time < 0 || time > 235959)
        throw StoreError("\"" + t + "\" is not a time in the form hhmmss");
    if (std::erase_if(m_records,
                      [&](const Record& r) { return r.date == date && r.time == time; }) > 0)
        recordsChanged();
}

void MetaStockWriter::DeleteRecordRange(const std::string& fromText, const std::string& toText)
{
    current();
    const std::int32_t from = parseDate(fromText);
    const std::int32_t to = parseDate(toText);
    if (std::erase_if(m_records, [&](const Record& r) { return r.date >= from && r.date <= to; }) >
        0)
        recordsChanged();
}

void MetaStockWriter::ChangeRecord(const std::string& dateText, const std::string& timeText,
                                   std::int32_t, double open, double high, double low, double close,
                                   double volume, double openInterest)
{
    current();
    const std::int32_t date = parseDate(dateText);
    std::int32_t time = -1;
    const std::string t = trimmed(timeText);
    if (!t.empty() && t != "-1") {
        try {
            time = std::stoi(t);
        } catch (const std::exception&) {
            throw StoreError("\"" + t + "\" is not a time in the form hhmmss");
        }
    }
    for (const double v : {open, high, low, close, volume})
        if (!fitsMbf(v))
            throw StoreError(describeCurrent() + ": the value " + std::to_string(v) +
                             " cannot be stored in a MetaStock file");
    if (openInterest != -1 && !fitsMbf(openInterest))
        throw StoreError(describeCurrent() + ": the value " + std::to_string(openInterest) +
                         " cannot be stored in a MetaStock file");
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const Record& r) {
        return r.date == date && (time < 0 || r.time == time);
    });
    if (it == m_records.end())
        throw StoreError(describeCurrent() + ": no record for " + trimmed(dateText));
    it->open = float(open);
    it->high = float(high);
    it->low = float(low);
    it->close = float(close);
    it->volume = float(volume);
    if (openInterest != -1)
        it->openInterest = float(openInterest);
    m_dirty = true;
}

} // namespace ms

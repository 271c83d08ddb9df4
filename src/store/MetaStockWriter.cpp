#include "MetaStockWriter.h"

#include "Codec.h"
#include "MetaStockReader.h"
#include "StoreError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace ms {

namespace {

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
    for (SecurityEntry& e : folder().securities())
        if (e.fileNumber == *m_fileNumber)
            return e;
    throw StoreError("the open security is no longer in " + folder().dir().string());
}

std::string MetaStockWriter::describeCurrent() const
{
    return m_folder && m_fileNumber ? (m_folder->dir() / m_folder->dataFileNameFor(*m_fileNumber)).string()
                                    : std::string("security");
}

void MetaStockWriter::reloadIndex()
{
    // Other writers (another window, a download) may have changed the folder since it was opened.
    if (folder().changedOnDisk())
        m_folder = FolderIndex::load(folder().dir());
}

void MetaStockWriter::discardIndexChanges()
{
    m_folder = FolderIndex::load(folder().dir());
}

void MetaStockWriter::writeIndex(std::vector<FileWrite> files)
{
    for (FileWrite& f : folder().changedIndexFiles())
        files.push_back(std::move(f));
    replaceFiles(files);
}

void MetaStockWriter::CreateFolder(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path))
        throw StoreError(path + ": cannot create folder (" + (ec ? ec.message() : "not a folder") + ")");
    FolderIndex index = FolderIndex::load(path);
    if (listFolder(path).find("MASTER").empty())
        replaceFiles(index.indexFiles());
}

void MetaStockWriter::OpenFolder(const std::string& path)
{
    CloseFolder();
    if (!fs::is_directory(path))
        throw StoreError(path + ": no such folder");
    m_folder = FolderIndex::load(path);
}

void MetaStockWriter::CloseFolder()
{
    CloseSecurity();
    m_folder.reset();
}

void MetaStockWriter::CreateSecurity(const std::string& symbolText, const std::string& nameText,
                                     int periodicity)
{
    CloseSecurity();
    const std::string symbol = checkedSymbol(symbolText);
    std::string name = checkedName(nameText);
    if (name.empty())
        name = symbol;
    if (periodicity < 1 || periodicity > 3)
        throw StoreError("periodicity " + std::to_string(periodicity) + " is not 1 (daily), 2 (weekly) or 3 (monthly)");
    reloadIndex();
    FolderIndex& index = folder();
    if (findBySymbol(index.securities(), cp1252ToUtf8(symbol)) >= 0)
        throw StoreError("Security " + trimmed(symbolText) + " already exists in " + index.dir().string());

    SecurityEntry e;
    e.fileNumber = index.allocateFileNumber(listFolder(index.dir()));
    e.inXmaster = e.fileNumber >= FirstXmasterFileNumber;
    e.symbol = symbol;
    e.name = name;
    e.periodicity = "DWM"[periodicity - 1];
    e.fields = 7;
    e.bitset = bitsetFor(7, e.periodicity);
    e.dataFileName = index.dataFileNameFor(e.fileNumber);
    const fs::path dataPath = index.dir() / e.dataFileName;
    index.securities().push_back(e);
    std::vector<FileWrite> files{{dataPath, encodeDataFile({}, e.fields, e.bitset, dataPath.string())}};
    try {
        writeIndex(std::move(files));
    } catch (...) {
        discardIndexChanges();
        throw;
    }
    m_fileNumber = e.fileNumber;
    m_records.clear();
    m_firstDate = 0;
    m_dirty = false;
}

void MetaStockWriter::openSecurity(long index, const std::string& wanted)
{
    if (index < 0)
        throw StoreError("Security " + trimmed(wanted) + " not found in " + folder().dir().string());
    const SecurityEntry& e = folder().securities()[std::size_t(index)];
    m_records = readDataFile(folder().dir() / e.dataFileName, e.fields, e.bitset);
    m_fileNumber = e.fileNumber;
    m_firstDate = e.firstDate;
    m_dirty = false;
}

void MetaStockWriter::OpenSecurityByName(const std::string& name)
{
    CloseSecurity();
    reloadIndex();
    openSecurity(findByName(folder().securities(), name), name);
}

void MetaStockWriter::OpenSecurityBySymbol(const std::string& symbol)
{
    CloseSecurity();
    reloadIndex();
    openSecurity(findBySymbol(folder().securities(), symbol), symbol);
}

bool MetaStockWriter::SecurityExists(const std::string& symbol)
{
    reloadIndex();
    return findBySymbol(folder().securities(), symbol) >= 0;
}

void MetaStockWriter::DeleteSecurity(const std::string& symbol)
{
    reloadIndex();
    auto& entries = folder().securities();
    const long i = findBySymbol(entries, symbol);
    if (i < 0)
        throw StoreError("Security " + trimmed(symbol) + " not found in " + folder().dir().string());
    const SecurityEntry gone = entries[std::size_t(i)];
    if (m_fileNumber == gone.fileNumber) {
        m_fileNumber.reset();
        m_records.clear();
        m_dirty = false;
    }
    entries.erase(entries.begin() + i);
    try {
        writeIndex();
    } catch (...) {
        discardIndexChanges();
        throw;
    }
    // The index no longer names the data file; remove it (and its field description) last, so
    // a crash leaves at worst an unused file.
    std::error_code ec;
    fs::remove(folder().dir() / gone.dataFileName, ec);
    const std::string stem = gone.dataFileName.substr(0, gone.dataFileName.find('.'));
    const std::string dop = listFolder(folder().dir()).find(stem + ".DOP");
    if (!dop.empty())
        fs::remove(folder().dir() / dop, ec);
}

void MetaStockWriter::ChangeSecurity(const std::string& oldSymbol, const std::string& newName,
                                     const std::string& newSymbolText)
{
    const std::string symbol = checkedSymbol(newSymbolText);
    std::string name = checkedName(newName);
    if (name.empty())
        name = symbol;
    reloadIndex();
    auto& entries = folder().securities();
    const long i = findBySymbol(entries, oldSymbol);
    if (i < 0)
        throw StoreError("Security " + trimmed(oldSymbol) + " not found in " + folder().dir().string());
    const long clash = findBySymbol(entries, cp1252ToUtf8(symbol));
    if (clash >= 0 && clash != i)
        throw StoreError("Security " + trimmed(newSymbolText) + " already exists in " + folder().dir().string());
    entries[std::size_t(i)].symbol = symbol;
    entries[std::size_t(i)].name = name;
    try {
        writeIndex();
    } catch (...) {
        discardIndexChanges();
        throw;
    }
}

void MetaStockWriter::SaveSecurity()
{
    if (!m_fileNumber || !m_dirty)
        return;
    reloadIndex();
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
    const fs::path dataPath = folder().dir() / e.dataFileName;
    std::vector<FileWrite> files{{dataPath, encodeDataFile(m_records, e.fields, e.bitset, dataPath.string())}};
    try {
        writeIndex(std::move(files));
    } catch (...) {
        discardIndexChanges();
        throw;
    }
    m_dirty = false;
}

void MetaStockWriter::CloseSecurity()
{
    if (!m_fileNumber)
        return;
    SaveSecurity();
    m_fileNumber.reset();
    m_records.clear();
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
        throw StoreError(describeCurrent() + ": " + std::to_string(date) + " is not a date in the form yyyymmdd");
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
    Record r{date, time, float(open), float(high), float(low), float(close), float(volume), float(openInterest)};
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

bool MetaStockWriter::RecordExists(const std::string& dateText)
{
    current();
    const std::int32_t date = parseDate(dateText);
    return std::any_of(m_records.begin(), m_records.end(), [&](const Record& r) { return r.date == date; });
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
    if (std::erase_if(m_records, [&](const Record& r) { return r.date == date && r.time == time; }) > 0)
        recordsChanged();
}

void MetaStockWriter::DeleteRecordRange(const std::string& fromText, const std::string& toText)
{
    current();
    const std::int32_t from = parseDate(fromText);
    const std::int32_t to = parseDate(toText);
    if (std::erase_if(m_records, [&](const Record& r) { return r.date >= from && r.date <= to; }) > 0)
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

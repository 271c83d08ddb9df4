// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetaStockReader.h"

#include <algorithm>

#include "Codec.h"
#include "StoreError.h"

namespace ms {

std::string trimmed(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

namespace {

long findText(const std::vector<SecurityEntry>& entries, const std::string& wanted,
              std::string SecurityEntry::*field)
{
    const std::string key = trimmed(wanted);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (trimmed(cp1252ToUtf8(entries[i].*field)) == key)
            return long(i);
    const std::string upperKey = upper(key);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (upper(trimmed(cp1252ToUtf8(entries[i].*field))) == upperKey)
            return long(i);
    return -1;
}

} // namespace

long findBySymbol(const std::vector<SecurityEntry>& entries, const std::string& utf8Symbol)
{
    return findText(entries, utf8Symbol, &SecurityEntry::symbol);
}

long findByName(const std::vector<SecurityEntry>& entries, const std::string& utf8Name)
{
    return findText(entries, utf8Name, &SecurityEntry::name);
}

void MetaStockReader::OpenDirectory(const std::string& path)
{
    CloseDirectory();
    // A writer that died half way left its journal or temporary files: finish its change first,
    // unless a live writer holds the folder (then it is busy with exactly that).
    FolderJournal::Recovered r = FolderJournal::recoverForReading(path);
    m_folder = FolderIndex::load(path, std::move(r.listing));
    if (!r.refused.empty())
        m_folder->addDamage(std::move(r.refused));
}

void MetaStockReader::CloseDirectory()
{
    m_folder.reset();
    m_listed = 0;
    m_current.reset();
    CloseCurrentSecurity();
}

const FolderIndex& MetaStockReader::folder() const
{
    if (!m_folder)
        throw StoreError("no folder is open");
    return *m_folder;
}

int MetaStockReader::MoreSecurities() const
{
    return int(folder().securities().size() - m_listed);
}

void MetaStockReader::NextSecurity()
{
    if (MoreSecurities() < 1)
        throw StoreError(folder().dir().string() + ": no more securities");
    CloseCurrentSecurity();
    m_current = m_listed++;
}

void MetaStockReader::open(std::size_t index)
{
    const SecurityEntry& e = folder().securities()[index];
    m_records = readDataFile(folder().dir() / e.dataFileName, e.fields, e.bitset);
    m_current = index;
    m_recordsOpen = true;
    m_nextRecord = 0;
    m_recordsDamage.reset();
}

void MetaStockReader::OpenSecurityByName(const std::string& name)
{
    const long i = folder().findName(name);
    if (i < 0)
        throw StoreError("Security " + trimmed(name) + " not found in " + folder().dir().string());
    open(std::size_t(i));
}

void MetaStockReader::OpenSecurityBySymbol(const std::string& symbol)
{
    const long i = folder().findSymbol(symbol);
    if (i < 0)
        throw StoreError("Security " + trimmed(symbol) + " not found in " +
                         folder().dir().string());
    open(std::size_t(i));
}

void MetaStockReader::SelectSecurityBySymbol(const std::string& symbol)
{
    const long i = folder().findSymbol(symbol);
    if (i < 0)
        throw StoreError("Security " + trimmed(symbol) + " not found in " +
                         folder().dir().string());
    CloseCurrentSecurity();
    m_current = std::size_t(i);
}

void MetaStockReader::OpenSecurityByFileName(const std::string& fileName)
{
    const auto& entries = folder().securities();
    const std::string wanted = upper(trimmed(fileName));
    auto sameName = [&](const std::string& name) {
        return name.size() == wanted.size() &&
               std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                   return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
               });
    };
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (sameName(entries[i].dataFileName))
            return open(i);
    throw StoreError("No security with the data file " + trimmed(fileName) + " in " +
                     folder().dir().string());
}

void MetaStockReader::CloseCurrentSecurity()
{
    m_recordsOpen = false;
    m_records.clear();
    m_records.shrink_to_fit();
    m_nextRecord = 0;
    m_recordsDamage.reset();
}

const SecurityEntry& MetaStockReader::security() const
{
    if (!m_current)
        throw StoreError("no security is selected");
    return folder().securities()[*m_current];
}

std::int32_t MetaStockReader::SecurityFirstDate() const
{
    return security().firstDate;
}
std::int32_t MetaStockReader::SecurityLastDate() const
{
    return security().lastDate;
}
std::string MetaStockReader::SecurityFileName() const
{
    return security().dataFileName;
}
std::string MetaStockReader::SecurityName() const
{
    return cp1252ToUtf8(security().name);
}
std::string MetaStockReader::SecuritySymbol() const
{
    return cp1252ToUtf8(security().symbol);
}
int MetaStockReader::SecurityFieldCount() const
{
    return security().fields;
}
int MetaStockReader::SecurityRecordCount() const
{
    return dataFileRecordCount(folder().dir() / security().dataFileName, security().fields);
}
DataFileCheck MetaStockReader::SecurityFileCheck() const
{
    return settledDataFileCheck(folder().dir(), security());
}
const std::string& MetaStockReader::RecordsDamage() const
{
    if (!m_recordsOpen)
        throw StoreError("no security is open");
    // Looked for when asked: opening a security costs no second look at its file.
    if (!m_recordsDamage) {
        const SecurityEntry& e = security();
        m_recordsDamage = settledDataFileCheck(folder().dir(), e).damage;
        if (m_recordsDamage->empty())
            m_recordsDamage = undecodableRecord(m_records, e.dataFileName);
    }
    return *m_recordsDamage;
}
const std::vector<std::string>& MetaStockReader::FolderDamage() const
{
    return folder().damage();
}
int MetaStockReader::SecurityInterval() const
{
    return security().interval;
}

int MetaStockReader::SecurityPeriodicity() const
{
    switch (security().periodicity) {
    case 'W':
        return 2;
    case 'M':
        return 3;
    case 'I':
        return 4;
    default:
        return 1;
    }
}

int MetaStockReader::RecordCount() const
{
    if (!m_recordsOpen)
        throw StoreError("no security is open");
    return int(m_records.size());
}

void MetaStockReader::SetReadMode(int) {}

int MetaStockReader::MoreRecords() const
{
    return RecordCount() - int(m_nextRecord);
}

void MetaStockReader::NextRecord()
{
    if (MoreRecords() < 1)
        throw StoreError("no more records");
    ++m_nextRecord;
}

const Record& MetaStockReader::record() const
{
    if (!m_recordsOpen || m_nextRecord == 0)
        throw StoreError("no record is current");
    return m_records[m_nextRecord - 1];
}

std::int32_t MetaStockReader::RecordDate() const
{
    return record().date;
}
std::int32_t MetaStockReader::RecordTime() const
{
    return record().time;
}
double MetaStockReader::RecordOpen() const
{
    return shortestDouble(record().open);
}
double MetaStockReader::RecordHigh() const
{
    return shortestDouble(record().high);
}
double MetaStockReader::RecordLow() const
{
    return shortestDouble(record().low);
}
double MetaStockReader::RecordClose() const
{
    return shortestDouble(record().close);
}
double MetaStockReader::RecordVolume() const
{
    return shortestDouble(record().volume);
}
double MetaStockReader::RecordOpenInterest() const
{
    return shortestDouble(record().openInterest);
}

} // namespace ms

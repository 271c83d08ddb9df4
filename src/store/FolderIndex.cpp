#include "FolderIndex.h"

#include "Codec.h"
#include "StoreError.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ms {

namespace {

constexpr std::uint8_t XmasterMagic[4] = {0x5D, 0xFE, 0x58, 0x4D};

std::int32_t validDateOrZero(std::int64_t n)
{
    return n > 0 && n <= 99991231 && isValidDateNumber(std::int32_t(n)) ? std::int32_t(n) : 0;
}

std::int32_t mbfDate(const std::uint8_t* p)
{
    return validDateOrZero(floatToDateNumber(mbfToFloat(p)));
}

std::int32_t ieeeDate(const std::uint8_t* p)
{
    return validDateOrZero(floatToDateNumber(getIeee(p)));
}

// Count of records in an index file: the header's count, but never more than the file holds.
std::size_t recordCount(std::size_t headerCount, std::size_t fileSize, std::size_t recordSize)
{
    const std::size_t available = fileSize / recordSize - 1;
    return std::min(headerCount, available);
}

// Number of securities in a MASTER or EMASTER header: a u16, but some writers put other bytes
// in byte 1, so a value above 255 means byte 0 alone.
std::size_t masterCount(const Bytes& bytes, std::size_t recordSize)
{
    std::size_t count = getU16(bytes.data());
    if (count > 255)
        count = bytes[0];
    return recordCount(count, bytes.size(), recordSize);
}

bool soundFieldCount(int fields)
{
    return fields >= 5 && fields <= 8;
}

char soundPeriodicity(std::uint8_t c)
{
    switch (c) {
    case 'D': case 'W': case 'M': case 'I':
    case 'd': case 'w': case 'm': case 'i':
        return char(c & ~0x20);
    default:
        return 'D';
    }
}

void putText(std::uint8_t* p, std::size_t size, const std::string& text, std::uint8_t pad)
{
    std::memset(p, pad, size);
    std::memcpy(p, text.data(), std::min(size, text.size()));
}

void putMbfDate(std::uint8_t* p, std::int32_t date)
{
    floatToMbf(dateNumberToFloat(date), p);
}

std::string shortName(const std::string& name)
{
    return name.substr(0, std::min(name.size(), MaxShortNameLength));
}

} // namespace

std::uint8_t bitsetFor(int fields, char periodicity)
{
    switch (fields) {
    case 5:
        return 0x1F;
    case 6:
        return 0x3F;
    case 7:
        return periodicity == 'I' ? 0xBF : 0x7F;
    default:
        return 0xFF;
    }
}

FolderIndex FolderIndex::load(const fs::path& dir)
{
    FolderIndex index;
    index.m_dir = dir;
    const FolderListing listing = listFolder(dir);
    index.m_masterName = listing.find("MASTER");
    index.m_emasterName = listing.find("EMASTER");
    index.m_xmasterName = listing.find("XMASTER");
    if (!index.m_masterName.empty()) {
        const std::string& n = index.m_masterName;
        index.m_lowerCase = std::none_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    }

    std::set<int> seen;
    auto& entries = index.m_securities;
    index.m_read.reserve(3); // references into it are held while each file is parsed

    if (!index.m_masterName.empty()) {
        const fs::path path = dir / index.m_masterName;
        const Bytes& bytes = index.m_read.emplace_back(FileWrite{path, readFile(path, MasterRecordSize * 257)}).content;
        if (bytes.size() < MasterRecordSize)
            throw StoreError(path.string() + ": file is truncated (" + std::to_string(bytes.size()) + " bytes)");
        std::copy_n(bytes.begin(), MasterRecordSize, index.m_masterHeader.begin());
        const std::size_t count = masterCount(bytes, MasterRecordSize);
        for (std::size_t i = 1; i <= count; ++i) {
            const std::uint8_t* r = bytes.data() + i * MasterRecordSize;
            const int fileNumber = r[0];
            int fields = r[4];
            if (!soundFieldCount(fields) && soundFieldCount(r[3] / 4))
                fields = r[3] / 4;
            if (fileNumber < 1 || !soundFieldCount(fields) || seen.count(fileNumber))
                continue; // an unsound record: skip it rather than guess
            seen.insert(fileNumber);
            SecurityEntry e;
            e.fileNumber = fileNumber;
            e.fields = fields;
            e.periodicity = soundPeriodicity(r[33]);
            e.interval = getU16(r + 34);
            e.bitset = bitsetFor(fields, e.periodicity);
            e.name = fieldText(r + 7, 16);
            e.symbol = fieldText(r + 36, MaxSymbolLength);
            e.firstDate = mbfDate(r + 25);
            e.lastDate = mbfDate(r + 29);
            std::copy_n(r, MasterRecordSize, e.master.begin());
            entries.push_back(std::move(e));
        }
    }

    if (!index.m_emasterName.empty()) {
        const fs::path path = dir / index.m_emasterName;
        const Bytes& bytes = index.m_read.emplace_back(FileWrite{path, readFile(path, EmasterRecordSize * 257)}).content;
        if (bytes.size() >= EmasterRecordSize) {
            std::copy_n(bytes.begin(), EmasterRecordSize, index.m_emasterHeader.begin());
            const std::size_t count = masterCount(bytes, EmasterRecordSize);
            const bool masterMissing = index.m_masterName.empty();
            for (std::size_t i = 1; i <= count; ++i) {
                const std::uint8_t* r = bytes.data() + i * EmasterRecordSize;
                const int fileNumber = r[2];
                const std::string symbol = fieldText(r + 11, MaxSymbolLength);
                const std::string longName = fieldText(r + 139, MaxLongNameLength);
                const std::string shortNm = fieldText(r + 32, 16);
                if (masterMissing) {
                    const int fields = r[6];
                    if (fileNumber < 1 || !soundFieldCount(fields) || seen.count(fileNumber))
                        continue;
                    seen.insert(fileNumber);
                    SecurityEntry e;
                    e.fileNumber = fileNumber;
                    e.fields = fields;
                    e.periodicity = soundPeriodicity(r[60]);
                    e.interval = getU16(r + 62);
                    e.bitset = std::popcount(unsigned(r[7])) == fields ? r[7] : bitsetFor(fields, e.periodicity);
                    e.symbol = symbol;
                    e.name = longName.empty() ? shortNm : longName;
                    e.firstDate = ieeeDate(r + 64);
                    e.lastDate = ieeeDate(r + 72);
                    std::copy_n(r, EmasterRecordSize, e.emaster.begin());
                    e.hasEmaster = true; // a MASTER record is made for it on the next write
                    entries.push_back(std::move(e));
                    continue;
                }
                // A stale EMASTER may disagree with MASTER: use its record only when file number
                // and symbol match.
                for (SecurityEntry& e : entries) {
                    if (e.fileNumber != fileNumber || e.hasEmaster || e.symbol != symbol)
                        continue;
                    e.hasEmaster = true;
                    std::copy_n(r, EmasterRecordSize, e.emaster.begin());
                    if (!longName.empty())
                        e.name = longName;
                    if (std::popcount(unsigned(r[7])) == e.fields)
                        e.bitset = r[7];
                    break;
                }
            }
        }
    }

    if (!index.m_xmasterName.empty()) {
        const fs::path path = dir / index.m_xmasterName;
        const Bytes head = readFile(path, XmasterRecordSize);
        // A file without the XMASTER signature is not read (some folders carry a broken one);
        // it is left alone unless the folder needs an XMASTER.
        if (head.size() == XmasterRecordSize && std::equal(XmasterMagic, XmasterMagic + 4, head.begin())) {
            const std::size_t headerCount = getU16(head.data() + 10);
            const Bytes& bytes =
                index.m_read.emplace_back(FileWrite{path, readFile(path, XmasterRecordSize * (headerCount + 1))}).content;
            std::copy_n(bytes.begin(), XmasterRecordSize, index.m_xmasterHeader.begin());
            index.m_hasXmasterHeader = true;
            const std::size_t count = recordCount(headerCount, bytes.size(), XmasterRecordSize);
            for (std::size_t i = 1; i <= count; ++i) {
                const std::uint8_t* r = bytes.data() + i * XmasterRecordSize;
                const int fileNumber = getU16(r + 65);
                const int fields = std::popcount(unsigned(r[70]));
                if (fileNumber < FirstXmasterFileNumber || !soundFieldCount(fields) || !(r[70] & FieldDate) ||
                    seen.count(fileNumber))
                    continue;
                seen.insert(fileNumber);
                SecurityEntry e;
                e.fileNumber = fileNumber;
                e.inXmaster = true;
                e.fields = fields;
                e.bitset = r[70];
                e.periodicity = soundPeriodicity(r[62]);
                e.interval = getU16(r + 63);
                e.symbol = fieldText(r + 1, 15);
                e.name = fieldText(r + 16, 46);
                e.firstDate = validDateOrZero(getU32(r + 108));
                e.lastDate = validDateOrZero(getU32(r + 116));
                std::copy_n(r, XmasterRecordSize, e.xmaster.begin());
                entries.push_back(std::move(e));
            }
        }
    }

    index.m_stamps = index.stamps();
    for (SecurityEntry& e : entries) {
        e.loadedSymbol = e.symbol;
        e.loadedName = e.name;
        const std::string canonical = index.dataFileNameFor(e.fileNumber);
        const std::string onDisk = listing.find(canonical);
        e.dataFileName = onDisk.empty() ? canonical : onDisk;
    }
    return index;
}

std::string FolderIndex::dataFileNameFor(int fileNumber) const
{
    std::string name = "F";
    name += std::to_string(fileNumber);
    name += fileNumber > MaxMasterFileNumber ? ".MWD" : ".DAT";
    if (m_lowerCase)
        for (char& c : name)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

fs::path FolderIndex::indexPath(const std::string& upperName) const
{
    const std::string* existing = upperName == "MASTER"    ? &m_masterName
                                  : upperName == "EMASTER" ? &m_emasterName
                                                           : &m_xmasterName;
    if (!existing->empty())
        return m_dir / *existing;
    std::string name = upperName;
    if (m_lowerCase)
        for (char& c : name)
            c = char(c - 'A' + 'a');
    return m_dir / name;
}

int FolderIndex::allocateFileNumber(const FolderListing& listing) const
{
    if (m_securities.size() >= std::size_t(MaxSecuritiesPerFolder))
        throw StoreError(m_dir.string() + ": the folder already holds " + std::to_string(MaxSecuritiesPerFolder) +
                         " securities, the most one folder can hold");
    std::set<int> used;
    std::size_t inMaster = 0;
    int highestX = FirstXmasterFileNumber - 1;
    for (const SecurityEntry& e : m_securities) {
        used.insert(e.fileNumber);
        if (e.inXmaster)
            highestX = std::max(highestX, e.fileNumber);
        else
            ++inMaster;
    }
    auto freeNumber = [&](int n) {
        return !used.count(n) && listing.find(dataFileNameFor(n)).empty();
    };
    if (inMaster < std::size_t(MaxMasterFileNumber))
        for (int n = 1; n <= MaxMasterFileNumber; ++n)
            if (freeNumber(n))
                return n;
    if (m_hasXmasterHeader)
        highestX = std::max(highestX, int(getU16(m_xmasterHeader.data() + 18)) - 1);
    for (int n = highestX + 1; n <= 65535; ++n)
        if (freeNumber(n))
            return n;
    throw StoreError(m_dir.string() + ": no free file number is left in this folder");
}

std::vector<std::string> FolderIndex::stamps() const
{
    std::vector<std::string> out;
    for (const char* name : {"MASTER", "EMASTER", "XMASTER"}) {
        struct stat st {};
        if (::stat(indexPath(name).c_str(), &st) != 0) {
            out.emplace_back("-");
            continue;
        }
        out.push_back(std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
                      std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec));
    }
    return out;
}

bool FolderIndex::changedOnDisk() const
{
    // Every change this program makes renames a new file into place, so the inode changes too.
    return stamps() != m_stamps;
}

std::vector<FileWrite> FolderIndex::changedIndexFiles() const
{
    std::vector<FileWrite> files = indexFiles();
    std::erase_if(files, [this](const FileWrite& f) {
        for (const FileWrite& r : m_read)
            if (r.path == f.path && r.content == f.content)
                return true;
        return false;
    });
    return files;
}

std::vector<FileWrite> FolderIndex::indexFiles() const
{
    std::vector<const SecurityEntry*> master, xmaster;
    for (const SecurityEntry& e : m_securities)
        (e.inXmaster ? xmaster : master).push_back(&e);

    int highest = 0;
    for (const SecurityEntry* e : master)
        highest = std::max(highest, e->fileNumber);

    // MASTER
    Bytes m(MasterRecordSize * (master.size() + 1), 0);
    std::copy(m_masterHeader.begin(), m_masterHeader.end(), m.begin());
    m[0] = std::uint8_t(master.size());
    m[1] = 0;
    putU16(m.data() + 2, std::uint16_t(highest));
    // EMASTER
    Bytes em(EmasterRecordSize * (master.size() + 1), 0);
    std::copy(m_emasterHeader.begin(), m_emasterHeader.end(), em.begin());
    em[0] = std::uint8_t(master.size());
    em[1] = 0;
    putU16(em.data() + 2, std::uint16_t(highest));

    for (std::size_t i = 0; i < master.size(); ++i) {
        const SecurityEntry& e = *master[i];
        std::uint8_t* r = m.data() + (i + 1) * MasterRecordSize;
        const bool fresh = e.master[0] == 0;
        std::copy(e.master.begin(), e.master.end(), r);
        if (fresh) {
            std::memset(r, 0, MasterRecordSize);
            putU16(r + 1, 101);
            r[50] = ' ';
            r[51] = ' ';
        }
        const bool renamed = e.name != e.loadedName;
        const bool resymboled = e.symbol != e.loadedSymbol;
        r[0] = std::uint8_t(e.fileNumber);
        r[3] = std::uint8_t(4 * e.fields);
        r[4] = std::uint8_t(e.fields);
        if (fresh || renamed)
            putText(r + 7, 16, shortName(e.name), ' ');
        if (fresh || resymboled)
            putText(r + 36, MaxSymbolLength, e.symbol, ' ');
        if (fresh || mbfDate(r + 25) != e.firstDate)
            putMbfDate(r + 25, e.firstDate);
        if (fresh || mbfDate(r + 29) != e.lastDate)
            putMbfDate(r + 29, e.lastDate);
        r[33] = std::uint8_t(e.periodicity);
        putU16(r + 34, std::uint16_t(e.interval));

        std::uint8_t* x = em.data() + (i + 1) * EmasterRecordSize;
        if (e.hasEmaster) {
            std::copy(e.emaster.begin(), e.emaster.end(), x);
        } else {
            x[0] = '6';
            x[1] = '6';
            x[9] = ' ';
        }
        x[2] = std::uint8_t(e.fileNumber);
        x[6] = std::uint8_t(e.fields);
        x[7] = e.bitset;
        if (!e.hasEmaster || resymboled)
            putText(x + 11, MaxSymbolLength, e.symbol, 0);
        if (!e.hasEmaster || renamed)
            putText(x + 32, 16, shortName(e.name), 0);
        x[60] = std::uint8_t(e.periodicity);
        putU16(x + 62, std::uint16_t(e.interval));
        if (!e.hasEmaster || ieeeDate(x + 64) != e.firstDate)
            putIeee(x + 64, dateNumberToFloat(e.firstDate));
        if (!e.hasEmaster || ieeeDate(x + 72) != e.lastDate)
            putIeee(x + 72, dateNumberToFloat(e.lastDate));
        if (!e.hasEmaster || (getU32(x + 126) != std::uint32_t(e.firstDate) && getU32(x + 126) != 19000101))
            putU32(x + 126, std::uint32_t(e.firstDate));
        if (!e.hasEmaster || renamed)
            putText(x + 139, MaxLongNameLength + 1, e.name, 0);
    }

    std::vector<FileWrite> files;
    files.push_back({indexPath("MASTER"), std::move(m)});
    files.push_back({indexPath("EMASTER"), std::move(em)});

    if (!xmaster.empty() || m_hasXmasterHeader) {
        Bytes xm(XmasterRecordSize * (xmaster.size() + 1), 0);
        if (m_hasXmasterHeader)
            std::copy(m_xmasterHeader.begin(), m_xmasterHeader.end(), xm.begin());
        else
            std::copy(XmasterMagic, XmasterMagic + 4, xm.begin());
        int highestX = FirstXmasterFileNumber - 1;
        std::uint32_t folderDate = 0;
        for (const SecurityEntry* e : xmaster) {
            highestX = std::max(highestX, e->fileNumber);
            if (e->xmaster[0] != 0 && !folderDate)
                folderDate = getU32(e->xmaster.data() + 80);
        }
        putU16(xm.data() + 10, std::uint16_t(xmaster.size()));
        putU16(xm.data() + 14, std::uint16_t(xmaster.size()));
        putU16(xm.data() + 18, std::uint16_t(highestX + 1));
        for (std::size_t i = 0; i < xmaster.size(); ++i) {
            const SecurityEntry& e = *xmaster[i];
            std::uint8_t* r = xm.data() + (i + 1) * XmasterRecordSize;
            const bool fresh = e.xmaster[0] == 0;
            std::copy(e.xmaster.begin(), e.xmaster.end(), r);
            if (fresh) {
                r[0] = 0x01;
                putU32(r + 80, folderDate);
            }
            if (fresh || e.symbol != e.loadedSymbol)
                putText(r + 1, 15, e.symbol, 0);
            if (fresh || e.name != e.loadedName)
                putText(r + 16, 46, e.name, 0);
            r[62] = std::uint8_t(e.periodicity);
            putU16(r + 63, std::uint16_t(e.interval));
            putU16(r + 65, std::uint16_t(e.fileNumber));
            r[70] = e.bitset;
            if (fresh || getU32(r + 104) == 0)
                putU32(r + 104, std::uint32_t(e.firstDate));
            putU32(r + 108, std::uint32_t(e.firstDate));
            putU32(r + 116, std::uint32_t(e.lastDate));
        }
        files.push_back({indexPath("XMASTER"), std::move(xm)});
    }
    return files;
}

} // namespace ms

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderIndex.h"

#include "Codec.h"
#include "DataFile.h"
#include "FolderLock.h"
#include "StoreError.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace ms {

namespace {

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

bool soundFieldCount(int fields)
{
    return fields >= 5 && fields <= 8;
}

char soundPeriodicity(std::uint8_t c)
{
    switch (c) {
    case 'D':
    case 'W':
    case 'M':
    case 'I':
    case 'd':
    case 'w':
    case 'm':
    case 'i':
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

std::string trimmedText(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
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
    return load(dir, listFolder(dir));
}

FolderIndex FolderIndex::load(const fs::path& dir, FolderListing folderListing)
{
    return load(dir, std::move(folderListing), nullptr);
}

FolderIndex FolderIndex::loadImages(const fs::path& dir, FolderListing listing,
                                    const std::map<std::string, Bytes>& images)
{
    return load(dir, std::move(listing), &images);
}

namespace {

// What the parsers of one folder's index files share while it is loaded: where the files come
// from, the entries and damage found so far, and the file numbers already taken (16 bits in
// every index file).
class IndexLoad
{
public:
    IndexLoad(const fs::path& dir, const std::map<std::string, Bytes>* images,
              std::vector<FileWrite>& read, std::vector<SecurityEntry>& entries,
              std::vector<std::string>& damage)
        : m_dir(dir), m_images(images), m_read(read), m_entries(entries), m_damage(damage)
    {
    }

    std::vector<SecurityEntry>& entries() { return m_entries; }
    std::vector<std::string>& damage() { return m_damage; }

    // The first maxBytes of a file, from disk or from the images. Throws StoreError.
    Bytes image(const std::string& name, std::size_t maxBytes) const
    {
        if (!m_images)
            return readFile(m_dir / name, maxBytes);
        const auto it = m_images->find(name);
        if (it == m_images->end())
            throw StoreError((m_dir / name).string() + ": cannot open file (" +
                             std::strerror(ENOENT) + ")");
        return Bytes(it->second.begin(),
                     it->second.begin() + std::ptrdiff_t(std::min(maxBytes, it->second.size())));
    }

    // The same, kept as the file on disk. A file that cannot be read (or is no regular file) is
    // damage, not the end of the listing.
    const Bytes* read(const std::string& name, std::size_t maxBytes)
    {
        const fs::path path = m_dir / name;
        try {
            Bytes bytes = image(name, maxBytes);
            return &m_read.emplace_back(FileWrite{path, std::move(bytes)}).content;
        } catch (const StoreError& e) {
            m_damage.push_back(name + ": " +
                               (std::string(e.what()).rfind(path.string() + ": ", 0) == 0
                                    ? std::string(e.what()).substr(path.string().size() + 2)
                                    : std::string(e.what())));
            return nullptr;
        }
    }

    // A record that cannot be read, or repeats a file number, is skipped and counted as damage.
    bool accept(const std::string& name, std::size_t i, int fileNumber, bool sound)
    {
        if (sound && take(fileNumber))
            return true;
        m_damage.push_back(
            name + ": record " + std::to_string(i) +
            (sound ? " repeats F" + std::to_string(fileNumber) : std::string(" cannot be read")));
        return false;
    }

    // false when an earlier record took the file number.
    bool take(int fileNumber)
    {
        if (m_seen[std::size_t(fileNumber)])
            return false;
        m_seen[std::size_t(fileNumber)] = true;
        return true;
    }

    // The records a header lists, cut to those the file holds (which is damage).
    std::size_t cutCount(const std::string& name, std::size_t listed, std::size_t size,
                         std::size_t recordSize)
    {
        const std::size_t available = size / recordSize - 1;
        if (listed > available)
            m_damage.push_back(name + ": header lists " + std::to_string(listed) +
                               " securities, the file holds " + std::to_string(available));
        return std::min(listed, available);
    }

private:
    const fs::path& m_dir;
    const std::map<std::string, Bytes>* m_images;
    std::vector<FileWrite>& m_read;
    std::vector<SecurityEntry>& m_entries;
    std::vector<std::string>& m_damage;
    std::vector<bool> m_seen = std::vector<bool>(65536);
};

// More than the most records MASTER and EMASTER can list, so that a longer file shows as such.
constexpr std::size_t MasterReadRecords = 257;

struct MasterFile
{
    bool read = false; // its header was read
    int slots = 0;     // the records it lists (and holds)
};

// MASTER's securities, F1..F255: the first entries of the folder.
MasterFile parseMaster(IndexLoad& load, const std::string& name,
                       std::array<std::uint8_t, MasterRecordSize>& header)
{
    MasterFile master;
    const Bytes* file = load.read(name, MasterRecordSize * MasterReadRecords);
    if (!file)
        return master;
    const Bytes& bytes = *file;
    if (bytes.size() < MasterRecordSize) {
        load.damage().push_back(name + ": file is truncated (" + std::to_string(bytes.size()) +
                                " bytes)");
        return master;
    }
    master.read = true;
    std::copy_n(bytes.begin(), MasterRecordSize, header.begin());
    // One byte: the byte after it holds junk in some folders.
    const std::size_t count =
        load.cutCount(name, bytes[MasterHeader::Count], bytes.size(), MasterRecordSize);
    auto& entries = load.entries();
    entries.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint8_t* r = bytes.data() + i * MasterRecordSize;
        const int fileNumber = r[MasterRecord::FileNumber];
        // The record length is often wrong, the field count now and then: either will do.
        int fields = r[MasterRecord::FieldCount];
        const int fieldsFromLength = r[MasterRecord::RecordLength] / 4;
        if (!soundFieldCount(fields) && soundFieldCount(fieldsFromLength))
            fields = fieldsFromLength;
        if (!load.accept(name, i, fileNumber, fileNumber >= 1 && soundFieldCount(fields)))
            continue;
        SecurityEntry& e = entries.emplace_back(); // filled in place
        e.fileNumber = fileNumber;
        e.fields = fields;
        e.periodicity = soundPeriodicity(r[MasterRecord::Periodicity]);
        e.interval = getU16(r + MasterRecord::Interval);
        e.bitset = bitsetFor(fields, e.periodicity);
        e.name = fieldText(r + MasterRecord::Name, MasterRecord::NameSize);
        e.symbol = fieldText(r + MasterRecord::Symbol, MasterRecord::SymbolSize);
        e.firstDate = mbfDate(r + MasterRecord::FirstDate);
        e.lastDate = mbfDate(r + MasterRecord::LastDate);
        std::copy_n(r, MasterRecordSize, e.master.begin());
    }
    master.slots = int(count);
    return master;
}

// EMASTER's records: one that agrees with a MASTER entry gives it its long name and bitset.
// Without a sound MASTER, EMASTER lists what MASTER would. Returns the records it lists.
std::size_t parseEmaster(IndexLoad& load, const std::string& name,
                         std::array<std::uint8_t, EmasterRecordSize>& header, bool masterSound)
{
    const Bytes* file = load.read(name, EmasterRecordSize * MasterReadRecords);
    if (!file || file->size() < EmasterRecordSize)
        return 0;
    const Bytes& bytes = *file;
    std::copy_n(bytes.begin(), EmasterRecordSize, header.begin());
    const std::size_t count =
        load.cutCount(name, bytes[EmasterHeader::Count], bytes.size(), EmasterRecordSize);
    auto& entries = load.entries();
    entries.reserve(entries.size() + count);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint8_t* r = bytes.data() + i * EmasterRecordSize;
        const int fileNumber = r[EmasterRecord::FileNumber];
        const std::uint8_t bitset = r[EmasterRecord::Bitset];
        const std::string symbol = fieldText(r + EmasterRecord::Symbol, EmasterRecord::SymbolSize);
        // The long name's last byte is its terminating NUL.
        const std::string longName = fieldText(r + EmasterRecord::LongName, MaxLongNameLength);
        bool matched = false;
        // A stale EMASTER may disagree with MASTER: use its record only when file number and
        // symbol match.
        for (SecurityEntry& e : entries) {
            if (e.fileNumber != fileNumber || e.hasEmaster || e.symbol != symbol)
                continue;
            e.hasEmaster = true;
            e.emasterSlot = int(i);
            std::copy_n(r, EmasterRecordSize, e.emaster.begin());
            if (!longName.empty())
                e.name = longName;
            if (std::popcount(unsigned(bitset)) == e.fields)
                e.bitset = bitset;
            matched = true;
            break;
        }
        if (matched || masterSound)
            continue;
        const int fields = r[EmasterRecord::FieldCount];
        if (fileNumber < 1 || !soundFieldCount(fields) || !load.take(fileNumber))
            continue;
        SecurityEntry& e = entries.emplace_back(); // filled in place
        e.fileNumber = fileNumber;
        e.fields = fields;
        e.periodicity = soundPeriodicity(r[EmasterRecord::Periodicity]);
        e.interval = getU16(r + EmasterRecord::Interval);
        e.bitset =
            std::popcount(unsigned(bitset)) == fields ? bitset : bitsetFor(fields, e.periodicity);
        e.symbol = symbol;
        e.name = longName.empty()
                     ? fieldText(r + EmasterRecord::ShortName, EmasterRecord::ShortNameSize)
                     : longName;
        e.firstDate = ieeeDate(r + EmasterRecord::FirstDate);
        e.lastDate = ieeeDate(r + EmasterRecord::LastDate);
        std::copy_n(r, EmasterRecordSize, e.emaster.begin());
        e.hasEmaster = true;
        e.emasterSlot = int(i);
    }
    return count;
}

struct XmasterFile
{
    bool hasHeader = false; // a header with the signature was read
    bool broken = false;    // the file on disk has no signature
};

// XMASTER's securities, F256 and up, after those of MASTER and EMASTER.
XmasterFile parseXmaster(IndexLoad& load, const fs::path& dir, const std::string& name,
                         std::array<std::uint8_t, XmasterRecordSize>& header)
{
    XmasterFile xmaster;
    const fs::path path = dir / name;
    Bytes head;
    try {
        head = load.image(name, XmasterRecordSize);
    } catch (const StoreError& e) {
        const std::string what = e.what();
        load.damage().push_back(name + ": " +
                                what.substr(std::min(what.size(), path.string().size() + 2)));
    }
    // A file without the signature is not read (some folders carry a broken one); it is
    // replaced only when the folder needs an XMASTER.
    if (head.size() != XmasterRecordSize ||
        !std::equal(std::begin(XmasterMagic), std::end(XmasterMagic),
                    head.begin() + XmasterHeader::Magic)) {
        xmaster.broken = !head.empty() || load.damage().empty();
        return xmaster;
    }
    const std::size_t listed = getU16(head.data() + XmasterHeader::Count);
    const Bytes* file = load.read(name, XmasterRecordSize * (listed + 1));
    if (!file || file->size() < XmasterRecordSize)
        return xmaster;
    const Bytes& bytes = *file;
    std::copy_n(bytes.begin(), XmasterRecordSize, header.begin());
    xmaster.hasHeader = true;
    const std::size_t count = load.cutCount(name, listed, bytes.size(), XmasterRecordSize);
    auto& entries = load.entries();
    // (Room for all at once: a 6,000-entry folder would move its entries a dozen times while
    // growing.)
    entries.reserve(entries.size() + count);
    for (std::size_t i = 1; i <= count; ++i) {
        const std::uint8_t* r = bytes.data() + i * XmasterRecordSize;
        const int fileNumber = getU16(r + XmasterRecord::FileNumber);
        const std::uint8_t bitset = r[XmasterRecord::Bitset];
        const int fields = std::popcount(unsigned(bitset));
        if (!load.accept(name, i, fileNumber,
                         fileNumber >= FirstXmasterFileNumber && soundFieldCount(fields) &&
                             (bitset & FieldDate)))
            continue;
        SecurityEntry& e = entries.emplace_back(); // filled in place
        e.fileNumber = fileNumber;
        e.inXmaster = true;
        e.fields = fields;
        e.bitset = bitset;
        e.periodicity = soundPeriodicity(r[XmasterRecord::Periodicity]);
        e.interval = getU16(r + XmasterRecord::Interval);
        e.symbol = fieldText(r + XmasterRecord::Symbol, XmasterRecord::SymbolSize);
        e.name = fieldText(r + XmasterRecord::Name, XmasterRecord::NameSize);
        e.firstDate = validDateOrZero(getU32(r + XmasterRecord::FirstDate));
        e.lastDate = validDateOrZero(getU32(r + XmasterRecord::LastDate));
        std::copy_n(r, XmasterRecordSize, e.xmaster.begin());
    }
    return xmaster;
}

} // namespace

FolderIndex FolderIndex::load(const fs::path& dir, FolderListing folderListing,
                              const std::map<std::string, Bytes>* images)
{
    FolderIndex index;
    index.m_dir = dir;
    index.m_listing = std::move(folderListing);
    const FolderListing& listing = index.m_listing;
    index.m_masterName = listing.find("MASTER");
    index.m_emasterName = listing.find("EMASTER");
    index.m_xmasterName = listing.find("XMASTER");
    if (!index.m_masterName.empty()) {
        const std::string& n = index.m_masterName;
        index.m_lowerCase =
            std::none_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    }

    index.m_read.reserve(3); // references into it are held while each file is parsed
    IndexLoad load(dir, images, index.m_read, index.m_securities, index.m_damage);
    MasterFile master;
    if (!index.m_masterName.empty())
        master = parseMaster(load, index.m_masterName, index.m_masterHeader);
    // MASTER wins over EMASTER unless it was cut short or could not be read.
    const bool masterSound = master.read && index.m_damage.empty();
    std::size_t emasterCount = 0;
    if (!index.m_emasterName.empty())
        emasterCount = parseEmaster(load, index.m_emasterName, index.m_emasterHeader, masterSound);
    const auto& entries = index.m_securities;
    index.m_aligned = master.read && !index.m_emasterName.empty() &&
                      emasterCount == std::size_t(master.slots) &&
                      int(entries.size()) == master.slots;
    for (int i = 0; index.m_aligned && i < master.slots; ++i)
        index.m_aligned = entries[std::size_t(i)].emasterSlot == i + 1;
    if (!index.m_xmasterName.empty()) {
        const XmasterFile xmaster =
            parseXmaster(load, dir, index.m_xmasterName, index.m_xmasterHeader);
        index.m_hasXmasterHeader = xmaster.hasHeader;
        index.m_brokenXmaster = xmaster.broken;
    }

    index.m_stamps = index.stamps();
    index.renumber();
    for (SecurityEntry& e : index.m_securities) {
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
        throw StoreError(m_dir.string() + ": the folder already holds " +
                         std::to_string(MaxSecuritiesPerFolder) +
                         " securities, the most one folder can hold");
    std::vector<bool> used(65536, false);
    std::size_t inMaster = 0;
    int highestX = FirstXmasterFileNumber - 1;
    for (const SecurityEntry& e : m_securities) {
        used[std::size_t(e.fileNumber)] = true;
        if (e.inXmaster)
            highestX = std::max(highestX, e.fileNumber);
        else
            ++inMaster;
    }
    auto freeNumber = [&](int n) {
        return !used[std::size_t(n)] && listing.find(dataFileNameFor(n)).empty();
    };
    if (inMaster < std::size_t(MaxMasterFileNumber))
        for (int n = 1; n <= MaxMasterFileNumber; ++n)
            if (freeNumber(n))
                return n;
    if (m_hasXmasterHeader)
        highestX = std::max(
            highestX, int(getU16(m_xmasterHeader.data() + XmasterHeader::NextFileNumber)) - 1);
    for (int n = highestX + 1; n <= 65535; ++n)
        if (freeNumber(n))
            return n;
    throw StoreError(m_dir.string() + ": no free file number is left in this folder");
}

std::vector<std::string> FolderIndex::stamps() const
{
    std::vector<std::string> out;
    for (const char* name : {"MASTER", "EMASTER", "XMASTER"}) {
        struct stat st
        {
        };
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

namespace {

// One index record of an entry: the bytes it had on disk unless the entry changed, so other
// writers' padding, flags and dates are never rewritten.
void encodeMaster(const SecurityEntry& e, std::uint8_t* r)
{
    using R = MasterRecord;
    const bool fresh = e.master[R::FileNumber] == 0;
    std::copy(e.master.begin(), e.master.end(), r);
    if (!fresh && !e.dirty)
        return;
    if (fresh) {
        std::memset(r, 0, MasterRecordSize);
        putU16(r + R::FileType, MasterFileType);
        r[R::Pad] = ' ';
        r[R::Autorun] = ' ';
    }
    const bool renamed = e.name != e.loadedName;
    const bool resymboled = e.symbol != e.loadedSymbol;
    r[R::FileNumber] = std::uint8_t(e.fileNumber);
    r[R::RecordLength] = std::uint8_t(4 * e.fields);
    r[R::FieldCount] = std::uint8_t(e.fields);
    if (fresh || renamed)
        putText(r + R::Name, R::NameSize, shortName(e.name), ' ');
    if (fresh || resymboled)
        putText(r + R::Symbol, R::SymbolSize, e.symbol, ' ');
    if (fresh || mbfDate(r + R::FirstDate) != e.firstDate)
        putMbfDate(r + R::FirstDate, e.firstDate);
    if (fresh || mbfDate(r + R::LastDate) != e.lastDate)
        putMbfDate(r + R::LastDate, e.lastDate);
    r[R::Periodicity] = std::uint8_t(e.periodicity);
    putU16(r + R::Interval, std::uint16_t(e.interval));
}

void encodeEmaster(const SecurityEntry& e, std::uint8_t* x)
{
    using X = EmasterRecord;
    if (e.hasEmaster) {
        std::copy(e.emaster.begin(), e.emaster.end(), x);
        if (!e.dirty)
            return;
    } else {
        std::memset(x, 0, EmasterRecordSize);
        putText(x + X::Signature, X::SignatureSize, "66", 0);
        x[X::Autorun] = ' ';
    }
    const bool renamed = e.name != e.loadedName;
    const bool resymboled = e.symbol != e.loadedSymbol;
    x[X::FileNumber] = std::uint8_t(e.fileNumber);
    x[X::FieldCount] = std::uint8_t(e.fields);
    x[X::Bitset] = e.bitset;
    if (!e.hasEmaster || resymboled)
        putText(x + X::Symbol, X::SymbolSize, e.symbol, 0);
    if (!e.hasEmaster || renamed)
        putText(x + X::ShortName, X::ShortNameSize, shortName(e.name), 0);
    x[X::Periodicity] = std::uint8_t(e.periodicity);
    putU16(x + X::Interval, std::uint16_t(e.interval));
    const bool firstChanged = ieeeDate(x + X::FirstDate) != e.firstDate;
    if (!e.hasEmaster || firstChanged)
        putIeee(x + X::FirstDate, dateNumberToFloat(e.firstDate));
    if (!e.hasEmaster || ieeeDate(x + X::LastDate) != e.lastDate)
        putIeee(x + X::LastDate, dateNumberToFloat(e.lastDate));
    // The second first date follows the first one; a placeholder stays a placeholder.
    if (!e.hasEmaster || (firstChanged && getU32(x + X::FirstDateNumber) != EmasterPlaceholderDate))
        putU32(x + X::FirstDateNumber, std::uint32_t(e.firstDate));
    if (!e.hasEmaster || renamed)
        putText(x + X::LongName, X::LongNameSize, e.name, 0);
}

void encodeXmaster(const SecurityEntry& e, std::uint8_t* r, std::uint32_t folderDate)
{
    using R = XmasterRecord;
    const bool fresh = e.xmaster[R::Marker] == 0;
    std::copy(e.xmaster.begin(), e.xmaster.end(), r);
    if (!fresh && !e.dirty)
        return;
    if (fresh) {
        r[R::Marker] = XmasterRecordMarker;
        putU32(r + R::FolderDate, folderDate);
    }
    if (fresh || e.symbol != e.loadedSymbol)
        putText(r + R::Symbol, R::SymbolSize, e.symbol, 0);
    if (fresh || e.name != e.loadedName)
        putText(r + R::Name, R::NameSize, e.name, 0);
    r[R::Periodicity] = std::uint8_t(e.periodicity);
    putU16(r + R::Interval, std::uint16_t(e.interval));
    putU16(r + R::FileNumber, std::uint16_t(e.fileNumber));
    r[R::Bitset] = e.bitset;
    if (fresh || getU32(r + R::FirstDateAgain) == 0)
        putU32(r + R::FirstDateAgain, std::uint32_t(e.firstDate));
    putU32(r + R::FirstDate, std::uint32_t(e.firstDate));
    putU32(r + R::LastDate, std::uint32_t(e.lastDate));
}

// XMASTER's date shared by its records, as an entry's record has it (0 for a new entry).
std::uint32_t folderDateOf(const SecurityEntry& e)
{
    return e.xmaster[XmasterRecord::Marker] != 0
               ? getU32(e.xmaster.data() + XmasterRecord::FolderDate)
               : 0;
}

// The counts of a MASTER or EMASTER header: securities listed and the highest file number.
template <class Header> void putHeaderCounts(std::uint8_t* h, std::size_t count, int highest)
{
    h[Header::Count] = std::uint8_t(count);
    h[Header::CountHigh] = 0;
    putU16(h + Header::HighestFileNumber, std::uint16_t(highest));
}

// The counts of an XMASTER header, which starts with the signature when the folder had none.
void putXmasterHeader(std::uint8_t* h, bool hadHeader, std::size_t count, int highest)
{
    if (!hadHeader)
        std::copy(std::begin(XmasterMagic), std::end(XmasterMagic), h + XmasterHeader::Magic);
    putU16(h + XmasterHeader::Count, std::uint16_t(count));
    putU16(h + XmasterHeader::CountAgain, std::uint16_t(count));
    putU16(h + XmasterHeader::NextFileNumber, std::uint16_t(highest + 1));
}

// The writes that turn `old` into `now`, record by record; the header record goes last, so a
// reader never counts a record before it is there.
void diffOps(const std::string& name, const Bytes* old, const Bytes& now, std::size_t recordSize,
             bool cut, std::vector<FileOp>& ops)
{
    const Bytes empty;
    const Bytes& before = old ? *old : empty;
    const std::size_t records = now.size() / recordSize;
    auto differs = [&](std::size_t i) {
        const std::size_t at = i * recordSize;
        return at + recordSize > before.size() ||
               !std::equal(now.begin() + std::ptrdiff_t(at),
                           now.begin() + std::ptrdiff_t(at + recordSize),
                           before.begin() + std::ptrdiff_t(at));
    };
    for (std::size_t i = 1; i < records;) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < records && differs(j))
            ++j;
        FileOp op;
        op.name = name;
        op.offset = i * recordSize;
        op.bytes.assign(now.begin() + std::ptrdiff_t(i * recordSize),
                        now.begin() + std::ptrdiff_t(j * recordSize));
        ops.push_back(std::move(op));
        i = j;
    }
    const bool shrinks = cut || before.size() > now.size();
    if (records > 0 && (differs(0) || shrinks)) {
        FileOp op;
        op.name = name;
        op.offset = 0;
        op.bytes.assign(now.begin(), now.begin() + std::ptrdiff_t(recordSize));
        if (shrinks)
            op.newSize = std::int64_t(now.size());
        ops.push_back(std::move(op));
    }
}

void patch(Bytes& image, const FileOp& op)
{
    const std::size_t end = std::size_t(op.offset) + op.bytes.size();
    if (image.size() < end)
        image.resize(end, 0);
    std::copy(op.bytes.begin(), op.bytes.end(), image.begin() + std::ptrdiff_t(op.offset));
    if (op.newSize >= 0)
        image.resize(std::size_t(op.newSize));
}

} // namespace

Bytes* FolderIndex::onDisk(const std::string& name)
{
    for (FileWrite& f : m_read)
        if (f.path.filename() == name)
            return &f.content;
    return nullptr;
}

const Bytes* FolderIndex::onDisk(const std::string& name) const
{
    return const_cast<FolderIndex*>(this)->onDisk(name);
}

void FolderIndex::renumber()
{
    m_masterCount = m_xmasterCount = 0;
    m_highest = 0;
    m_highestX = FirstXmasterFileNumber - 1;
    m_folderDate = 0;
    for (SecurityEntry& e : m_securities) {
        if (e.inXmaster) {
            e.slot = ++m_xmasterCount;
            m_highestX = std::max(m_highestX, e.fileNumber);
            if (!m_folderDate)
                m_folderDate = folderDateOf(e);
        } else {
            e.slot = ++m_masterCount;
            m_highest = std::max(m_highest, e.fileNumber);
        }
    }
}

std::vector<FileOp> FolderIndex::changeOps() const
{
    std::vector<FileOp> ops;
    const bool needX = m_xmasterCount > 0 || m_hasXmasterHeader;
    const bool replaceBrokenX = needX && !m_hasXmasterHeader && m_brokenXmaster;
    if (m_touched.empty() && !m_removed && m_aligned && !replaceBrokenX)
        return ops;
    const std::string masterName = indexPath("MASTER").filename().string();
    const std::string emasterName = indexPath("EMASTER").filename().string();
    const std::string xmasterName = indexPath("XMASTER").filename().string();

    if (m_aligned && !m_removed && !replaceBrokenX) {
        // Only changed and added records, each where it stands, then the headers: the cost of a
        // change does not grow with the folder.
        auto recordOp = [&](const std::string& name, std::size_t at, const std::uint8_t* bytes,
                            std::size_t size) {
            const Bytes* old = onDisk(name);
            if (old && old->size() >= at + size &&
                std::equal(bytes, bytes + size, old->begin() + std::ptrdiff_t(at)))
                return;
            FileOp op;
            op.name = name;
            op.offset = at;
            op.bytes.assign(bytes, bytes + size);
            ops.push_back(std::move(op));
        };
        std::vector<std::size_t> touched = m_touched;
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (const std::size_t i : touched) {
            const SecurityEntry& e = m_securities[i];
            if (e.inXmaster) {
                std::array<std::uint8_t, XmasterRecordSize> r{};
                encodeXmaster(e, r.data(), m_folderDate);
                recordOp(xmasterName, std::size_t(e.slot) * XmasterRecordSize, r.data(), r.size());
                continue;
            }
            std::array<std::uint8_t, MasterRecordSize> m{};
            std::array<std::uint8_t, EmasterRecordSize> x{};
            encodeMaster(e, m.data());
            encodeEmaster(e, x.data());
            recordOp(masterName, std::size_t(e.slot) * MasterRecordSize, m.data(), m.size());
            recordOp(emasterName, std::size_t(e.slot) * EmasterRecordSize, x.data(), x.size());
        }
        std::array<std::uint8_t, MasterRecordSize> mh = m_masterHeader;
        putHeaderCounts<MasterHeader>(mh.data(), std::size_t(m_masterCount), m_highest);
        std::array<std::uint8_t, EmasterRecordSize> eh = m_emasterHeader;
        putHeaderCounts<EmasterHeader>(eh.data(), std::size_t(m_masterCount), m_highest);
        recordOp(masterName, 0, mh.data(), mh.size());
        recordOp(emasterName, 0, eh.data(), eh.size());
        if (needX) {
            std::array<std::uint8_t, XmasterRecordSize> xh{};
            if (m_hasXmasterHeader)
                xh = m_xmasterHeader;
            putXmasterHeader(xh.data(), m_hasXmasterHeader, std::size_t(m_xmasterCount),
                             m_highestX);
            recordOp(xmasterName, 0, xh.data(), xh.size());
        }
        // Records before headers, file by file.
        std::stable_partition(ops.begin(), ops.end(),
                              [](const FileOp& op) { return op.offset != 0; });
        return ops;
    }

    for (const FileWrite& f : indexFiles()) {
        const std::string name = f.path.filename().string();
        const std::size_t size = name == masterName    ? MasterRecordSize
                                 : name == emasterName ? EmasterRecordSize
                                                       : XmasterRecordSize;
        const Bytes* old = onDisk(name);
        // A broken XMASTER is replaced as a whole.
        const bool broken = name == xmasterName && !m_hasXmasterHeader;
        diffOps(name, broken ? nullptr : old, f.content, size, broken, ops);
    }
    return ops;
}

void FolderIndex::committed(const std::vector<FileOp>& ops)
{
    for (const FileOp& op : ops) {
        Bytes* image = onDisk(op.name);
        if (!image)
            image = &m_read.emplace_back(FileWrite{m_dir / op.name, {}}).content;
        patch(*image, op);
        const std::string up = upper(op.name);
        if (up == "MASTER")
            m_masterName = op.name;
        else if (up == "EMASTER")
            m_emasterName = op.name;
        else if (up == "XMASTER") {
            m_xmasterName = op.name;
            if (op.offset == 0 && op.bytes.size() >= XmasterRecordSize) {
                std::copy_n(op.bytes.begin(), XmasterRecordSize, m_xmasterHeader.begin());
                m_hasXmasterHeader = true;
                m_brokenXmaster = false;
            }
        }
    }
    const Bytes* master = onDisk(indexPath("MASTER").filename().string());
    const Bytes* emaster = onDisk(indexPath("EMASTER").filename().string());
    const Bytes* xmaster = onDisk(indexPath("XMASTER").filename().string());
    const bool all = m_removed || !m_aligned;
    if (all)
        renumber();
    std::vector<std::size_t> which;
    if (all) {
        which.resize(m_securities.size());
        for (std::size_t i = 0; i < which.size(); ++i)
            which[i] = i;
    } else {
        which = m_touched;
    }
    for (const std::size_t i : which) {
        SecurityEntry& e = m_securities[i];
        const int at = e.slot;
        if (e.inXmaster) {
            if (xmaster && xmaster->size() >= std::size_t(at + 1) * XmasterRecordSize)
                std::copy_n(xmaster->begin() + std::ptrdiff_t(at * XmasterRecordSize),
                            XmasterRecordSize, e.xmaster.begin());
        } else {
            if (master && master->size() >= std::size_t(at + 1) * MasterRecordSize)
                std::copy_n(master->begin() + std::ptrdiff_t(at * MasterRecordSize),
                            MasterRecordSize, e.master.begin());
            if (emaster && emaster->size() >= std::size_t(at + 1) * EmasterRecordSize) {
                std::copy_n(emaster->begin() + std::ptrdiff_t(at * EmasterRecordSize),
                            EmasterRecordSize, e.emaster.begin());
                e.hasEmaster = true;
                e.emasterSlot = at;
            }
        }
        e.loadedSymbol = e.symbol;
        e.loadedName = e.name;
        e.dirty = false;
    }
    m_touched.clear();
    m_aligned = true;
    m_removed = false;
    m_stamps = stamps();
}

void FolderIndex::learn(std::size_t i) const
{
    // emplace keeps the first entry of a text, as a search from the start would find it.
    for (auto [lookup, field] : {std::pair{&m_symbolLookup, &SecurityEntry::symbol},
                                 std::pair{&m_nameLookup, &SecurityEntry::name}}) {
        if (!lookup->built)
            continue;
        const std::string text = trimmedText(cp1252ToUtf8(m_securities[i].*field));
        lookup->exact.emplace(text, long(i));
        lookup->upper.emplace(upper(text), long(i));
    }
}

void FolderIndex::added()
{
    if (m_securities.empty())
        return;
    const std::size_t i = m_securities.size() - 1;
    SecurityEntry& e = m_securities[i];
    if (e.inXmaster) {
        e.slot = ++m_xmasterCount;
        m_highestX = std::max(m_highestX, e.fileNumber);
    } else {
        e.slot = ++m_masterCount;
        m_highest = std::max(m_highest, e.fileNumber);
    }
    touch(i);
    learn(i);
}

long FolderIndex::find(Lookup& lookup, std::string SecurityEntry::*field,
                       const std::string& utf8) const
{
    const std::string key = trimmedText(utf8);
    constexpr int scansBeforeMaps = 2;
    if (!lookup.built && lookup.scans < scansBeforeMaps) {
        ++lookup.scans;
        std::vector<std::string> texts;
        texts.reserve(m_securities.size());
        for (const SecurityEntry& e : m_securities) {
            texts.push_back(trimmedText(cp1252ToUtf8(e.*field)));
            if (texts.back() == key)
                return long(texts.size() - 1);
        }
        const std::string upperKey = upper(key);
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (upper(texts[i]) == upperKey)
                return long(i);
        return -1;
    }
    if (!lookup.built) {
        lookup.exact.clear();
        lookup.upper.clear();
        for (std::size_t i = 0; i < m_securities.size(); ++i) {
            const std::string text = trimmedText(cp1252ToUtf8(m_securities[i].*field));
            lookup.exact.emplace(text, long(i));
            lookup.upper.emplace(upper(text), long(i));
        }
        lookup.built = true;
    }
    if (auto it = lookup.exact.find(key); it != lookup.exact.end())
        return it->second;
    if (auto it = lookup.upper.find(upper(key)); it != lookup.upper.end())
        return it->second;
    return -1;
}

long FolderIndex::findSymbol(const std::string& utf8) const
{
    return find(m_symbolLookup, &SecurityEntry::symbol, utf8);
}

long FolderIndex::findName(const std::string& utf8) const
{
    return find(m_nameLookup, &SecurityEntry::name, utf8);
}

std::string securityLabel(const SecurityEntry& e)
{
    const std::string symbol = trimmedText(cp1252ToUtf8(e.symbol));
    const std::string label = symbol.empty() ? trimmedText(cp1252ToUtf8(e.name)) : symbol;
    return label.empty() ? e.dataFileName : label + " (" + e.dataFileName + ")";
}

DataFileCheck settledDataFileCheck(const fs::path& dir, const SecurityEntry& e)
{
    const fs::path path = dir / e.dataFileName;
    const DataFileCheck check = checkDataFile(path, e.fields, e.bitset);
    if (!check.rowsAfterCount)
        return check;
    try {
        const FolderLock lock = FolderLock::acquire(dir);
        const FolderListing listing = listFolder(dir);
        if (FolderJournal::needsRecovery(listing))
            FolderJournal::recover(dir, listing);
        return checkDataFile(path, e.fields, e.bitset);
    } catch (const StoreError&) {
        return check; // busy all along, or a folder nobody can write
    }
}

std::string securityDamage(const fs::path& dir, const SecurityEntry& e, bool locked)
{
    const std::string what = (locked ? checkDataFile(dir / e.dataFileName, e.fields, e.bitset)
                                     : settledDataFileCheck(dir, e))
                                 .damage;
    if (!what.empty())
        return what;
    try {
        return undecodableRecord(readDataFile(dir / e.dataFileName, e.fields, e.bitset),
                                 e.dataFileName);
    } catch (const StoreError& error) {
        return error.what();
    }
}

std::vector<std::string> FolderCheck::lines() const
{
    std::vector<std::string> all = index;
    for (const DamagedSecurity& s : securities)
        all.push_back(s.damage);
    return all;
}

FolderCheck examineFolder(const fs::path& dir)
{
    // A change a writer left half made is finished first, as every reader does, unless a live
    // writer holds the folder; a journal that is refused is damage.
    FolderJournal::Recovered r = FolderJournal::recoverForReading(dir);
    FolderIndex index = FolderIndex::load(dir, std::move(r.listing));
    if (!r.refused.empty())
        index.addDamage(std::move(r.refused));
    FolderCheck check;
    check.hasIndexFiles = index.hasIndexFiles();
    check.index = index.damage();
    for (const SecurityEntry& e : index.securities())
        if (std::string what = securityDamage(dir, e); !what.empty())
            check.securities.push_back({securityLabel(e), std::move(what)});
    return check;
}

std::vector<std::string> checkFolder(const fs::path& dir)
{
    return examineFolder(dir).lines();
}

std::vector<FileWrite> FolderIndex::indexFiles() const
{
    std::vector<const SecurityEntry*> master, xmaster;
    for (const SecurityEntry& e : m_securities)
        (e.inXmaster ? xmaster : master).push_back(&e);

    int highest = 0;
    for (const SecurityEntry* e : master)
        highest = std::max(highest, e->fileNumber);

    Bytes m(MasterRecordSize * (master.size() + 1), 0);
    std::copy(m_masterHeader.begin(), m_masterHeader.end(), m.begin());
    putHeaderCounts<MasterHeader>(m.data(), master.size(), highest);
    Bytes em(EmasterRecordSize * (master.size() + 1), 0);
    std::copy(m_emasterHeader.begin(), m_emasterHeader.end(), em.begin());
    putHeaderCounts<EmasterHeader>(em.data(), master.size(), highest);
    for (std::size_t i = 0; i < master.size(); ++i) {
        encodeMaster(*master[i], m.data() + (i + 1) * MasterRecordSize);
        encodeEmaster(*master[i], em.data() + (i + 1) * EmasterRecordSize);
    }
    std::vector<FileWrite> files;
    files.push_back({indexPath("MASTER"), std::move(m)});
    files.push_back({indexPath("EMASTER"), std::move(em)});

    if (!xmaster.empty() || m_hasXmasterHeader) {
        Bytes xm(XmasterRecordSize * (xmaster.size() + 1), 0);
        if (m_hasXmasterHeader)
            std::copy(m_xmasterHeader.begin(), m_xmasterHeader.end(), xm.begin());
        int highestX = FirstXmasterFileNumber - 1;
        std::uint32_t folderDate = 0;
        for (const SecurityEntry* e : xmaster) {
            highestX = std::max(highestX, e->fileNumber);
            if (!folderDate)
                folderDate = folderDateOf(*e);
        }
        putXmasterHeader(xm.data(), m_hasXmasterHeader, xmaster.size(), highestX);
        for (std::size_t i = 0; i < xmaster.size(); ++i)
            encodeXmaster(*xmaster[i], xm.data() + (i + 1) * XmasterRecordSize, folderDate);
        files.push_back({indexPath("XMASTER"), std::move(xm)});
    }
    return files;
}

} // namespace ms

#include "DataFile.h"

#include "Codec.h"
#include "FolderIndex.h"
#include "StoreError.h"

namespace ms {

namespace {

// Stored order of the fields a bitset names.
constexpr std::uint8_t FieldOrder[8] = {FieldDate,  FieldTime,  FieldOpen,   FieldHigh,
                                        FieldLow,   FieldClose, FieldVolume, FieldOpenInterest};

} // namespace

std::vector<Record> readDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset)
{
    const std::size_t recordSize = 4 * std::size_t(fields);
    const Bytes head = readFile(path, recordSize);
    if (head.size() < 4)
        throw StoreError(path.string() + ": file is truncated (" + std::to_string(head.size()) + " bytes)");
    const std::size_t last = getU16(head.data() + 2);
    const std::size_t count = last > 1 ? last - 1 : 0;
    const Bytes bytes = readFile(path, recordSize * (count + 1));
    const std::size_t rows = bytes.size() >= recordSize ? std::min(count, bytes.size() / recordSize - 1) : 0;

    std::vector<Record> records;
    records.reserve(rows);
    for (std::size_t i = 1; i <= rows; ++i) {
        const std::uint8_t* p = bytes.data() + i * recordSize;
        Record r;
        for (const std::uint8_t field : FieldOrder) {
            if (!(bitset & field))
                continue;
            const float v = mbfToFloat(p);
            p += 4;
            switch (field) {
            case FieldDate: r.date = floatToDateNumber(v); break;
            case FieldTime: r.time = floatToTimeNumber(v); break;
            case FieldOpen: r.open = v; break;
            case FieldHigh: r.high = v; break;
            case FieldLow: r.low = v; break;
            case FieldClose: r.close = v; break;
            case FieldVolume: r.volume = v; break;
            default: r.openInterest = v; break;
            }
        }
        records.push_back(r);
    }
    return records;
}

Bytes encodeDataFile(const std::vector<Record>& records, int fields, std::uint8_t bitset,
                     const std::string& what)
{
    if (records.size() > MaxRecordsPerFile)
        throw StoreError(what + ": a MetaStock security holds at most " + std::to_string(MaxRecordsPerFile) +
                         " records");
    const std::size_t recordSize = 4 * std::size_t(fields);
    Bytes bytes(recordSize * (records.size() + 1), 0);
    putU16(bytes.data() + 2, std::uint16_t(records.size() + 1));
    std::uint8_t* p = bytes.data() + recordSize;
    for (const Record& r : records) {
        for (const std::uint8_t field : FieldOrder) {
            if (!(bitset & field))
                continue;
            double v = 0;
            switch (field) {
            case FieldDate: v = dateNumberToFloat(r.date); break;
            case FieldTime: v = r.time; break;
            case FieldOpen: v = r.open; break;
            case FieldHigh: v = r.high; break;
            case FieldLow: v = r.low; break;
            case FieldClose: v = r.close; break;
            case FieldVolume: v = r.volume; break;
            default: v = r.openInterest; break;
            }
            floatToMbf(v, p);
            p += 4;
        }
    }
    return bytes;
}

} // namespace ms

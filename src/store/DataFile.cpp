#include "DataFile.h"

#include "Codec.h"
#include "FolderIndex.h"
#include "StoreError.h"

#include <cstddef>
#include <cstring>

namespace ms {

namespace {

// Stored order of the fields a bitset names.
constexpr std::uint8_t FieldOrder[8] = {FieldDate,  FieldTime,  FieldOpen,   FieldHigh,
                                        FieldLow,   FieldClose, FieldVolume, FieldOpenInterest};

// Rows of N stored values; N is a constant so the inner loop unrolls. Each value is written to
// its slot of the record (Record is eight 4-byte members in canonical order); date and time are
// held as floats until the row is complete.
static_assert(offsetof(Record, open) == 8 && offsetof(Record, openInterest) == 28);

template <int N>
void decodeRows(const std::uint8_t* p, std::size_t rows, const int* position, std::vector<Record>& out)
{
    static_assert(sizeof(Record) == 32);
    for (std::size_t i = 0; i < rows; ++i, p += 4 * N) {
        Record& r = out.emplace_back();
        auto* slots = reinterpret_cast<unsigned char*>(&r);
        for (int k = 0; k < N; ++k) {
            const float f = mbfToFloat(p + 4 * k);
            std::memcpy(slots + 4 * position[k], &f, 4);
        }
        float date, time;
        std::memcpy(&date, &r.date, 4);
        std::memcpy(&time, &r.time, 4);
        r.date = floatToDateNumber(date);
        r.time = floatToTimeNumber(time);
    }
}

} // namespace

std::vector<Record> readDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset)
{
    const std::size_t recordSize = 4 * std::size_t(fields);
    const Bytes head = readFile(path, recordSize);
    if (head.size() < 4)
        throw StoreError(path.string() + ": file is truncated (" + std::to_string(head.size()) + " bytes)");
    const std::size_t last = getU16(head.data() + 2);
    const std::size_t count = last > 1 ? last - 1 : 0;
    // The raw bytes only live until decoded: a per-thread buffer saves faulting in fresh pages
    // for every security opened.
    thread_local Bytes bytes;
    readFile(path, recordSize * (count + 1), bytes);
    const std::size_t rows = bytes.size() >= recordSize ? std::min(count, bytes.size() / recordSize - 1) : 0;

    // Canonical position (date, time, open, high, low, close, volume, open interest) of each
    // stored field, worked out once for the file; absent fields stay 0.
    int position[8] = {};
    int n = 0;
    for (int canonical = 0; canonical < 8 && n < fields; ++canonical)
        if (bitset & FieldOrder[canonical])
            position[n++] = canonical;
    std::vector<Record> records;
    records.reserve(rows);
    const std::uint8_t* rowsStart = bytes.data() + recordSize;
    switch (n) {
    case 5: decodeRows<5>(rowsStart, rows, position, records); break;
    case 6: decodeRows<6>(rowsStart, rows, position, records); break;
    case 7: decodeRows<7>(rowsStart, rows, position, records); break;
    default: decodeRows<8>(rowsStart, rows, position, records); break;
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

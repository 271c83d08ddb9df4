#include "DataFile.h"

#include "Codec.h"
#include "FolderIndex.h"
#include "StoreError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ms {

namespace {

Bytes& readBuffer()
{
    thread_local Bytes bytes;
    return bytes;
}

} // namespace

void releaseReadBuffer(std::size_t largerThan)
{
    if (readBuffer().capacity() > largerThan)
        Bytes().swap(readBuffer());
}

namespace {

// Stored order of the fields a bitset names.
constexpr std::uint8_t FieldOrder[8] = {FieldDate, FieldTime,  FieldOpen,   FieldHigh,
                                        FieldLow,  FieldClose, FieldVolume, FieldOpenInterest};

// Rows of N stored values; N is a constant so the inner loop unrolls. Each value is written to
// its slot of the record (Record is eight 4-byte members in canonical order); date and time are
// held as floats until the row is complete.
// Canonical position (date, time, open, high, low, close, volume, open interest) of each stored
// field of a layout.
constexpr std::array<int, 8> positionsOf(std::uint8_t bitset)
{
    std::array<int, 8> position{};
    int n = 0;
    for (int canonical = 0; canonical < 8; ++canonical)
        if (bitset & FieldOrder[canonical])
            position[n++] = canonical;
    return position;
}

Record makeRecord(const float (&v)[8])
{
    return {floatToDateNumber(v[0]), floatToTimeNumber(v[1]), v[2], v[3], v[4], v[5], v[6], v[7]};
}

// Stores one value at its canonical position.
template <int Position> void assign(Record& r, float v)
{
    if constexpr (Position == 0)
        r.date = floatToDateNumber(v);
    else if constexpr (Position == 1)
        r.time = floatToTimeNumber(v);
    else if constexpr (Position == 2)
        r.open = v;
    else if constexpr (Position == 3)
        r.high = v;
    else if constexpr (Position == 4)
        r.low = v;
    else if constexpr (Position == 5)
        r.close = v;
    else if constexpr (Position == 6)
        r.volume = v;
    else
        r.openInterest = v;
}

// The common layouts, with every field's place known to the compiler: no per-value lookups,
// and the loop runs several times faster than the general one.
template <std::uint8_t Bitset, std::size_t... K>
void decodeLayout(const std::uint8_t* p, std::size_t rows, std::vector<Record>& out,
                  std::index_sequence<K...>)
{
    constexpr std::array<int, 8> position = positionsOf(Bitset);
    constexpr std::size_t N = sizeof...(K);
    for (std::size_t i = 0; i < rows; ++i, p += 4 * N) {
        Record& r = out.emplace_back();
        (assign<position[K]>(r, mbfToFloat(p + 4 * K)), ...);
    }
}

template <std::uint8_t Bitset>
void decodeLayout(const std::uint8_t* p, std::size_t rows, std::vector<Record>& out)
{
    decodeLayout<Bitset>(p, rows, out, std::make_index_sequence<std::popcount(unsigned(Bitset))>{});
}

#if defined(__SSE2__)
// The 7-field daily layout (the one new securities get and most folders hold), four values at a
// time: date, open, high, low and low, close, volume, open interest convert as two vectors and
// are stored as the record's two halves.
void decode7Daily(const std::uint8_t* p, std::size_t rows, std::vector<Record>& out)
{
    static_assert(sizeof(Record) == 32 && offsetof(Record, low) == 16);
    const __m128i low23 = _mm_set1_epi32(0x7FFFFF), signBit = _mm_set1_epi32(0x800000),
                  two = _mm_set1_epi32(2), upperHalf = _mm_set_epi32(-1, -1, 0, 0);
    auto convert = [&](__m128i raw) {
        const __m128i exponent = _mm_srli_epi32(raw, 24);
        const __m128i bits =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(raw, signBit), 8),
                                      _mm_slli_epi32(_mm_sub_epi32(exponent, two), 23)),
                         _mm_and_si128(raw, low23));
        return _mm_and_si128(bits, _mm_cmpgt_epi32(exponent, two)); // exponents 0..2: zero
    };
    // Each record is written once, as it is made (the room was reserved): no zeroing pass first.
    for (std::size_t i = 0; i < rows; ++i, p += 28) {
        Record* const r = &out.emplace_back();
        const __m128i a = convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const __m128i b = convert(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)));
        const std::int32_t date = floatToDateNumber(_mm_cvtss_f32(_mm_castsi128_ps(a)));
        // [date, 0, open, high] and [low, close, volume, open interest]
        const __m128i first =
            _mm_or_si128(_mm_and_si128(_mm_slli_si128(a, 4), upperHalf), _mm_cvtsi32_si128(date));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&r->low), b);
    }
}
#endif

void decodeAnyLayout(const std::uint8_t* p, std::size_t rows, int fields, std::uint8_t bitset,
                     std::vector<Record>& out)
{
    const std::array<int, 8> position = positionsOf(bitset);
    const int n = std::min(fields, std::popcount(unsigned(bitset)));
    for (std::size_t i = 0; i < rows; ++i, p += 4 * std::size_t(fields)) {
        float v[8] = {};
        for (int k = 0; k < n; ++k)
            v[position[std::size_t(k)]] = mbfToFloat(p + 4 * k);
        out.push_back(makeRecord(v));
    }
}

} // namespace

std::vector<Record> readDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset)
{
    const std::size_t recordSize = 4 * std::size_t(fields);
    // The raw bytes only live until decoded: a per-thread buffer saves faulting in fresh pages
    // for every security opened. One read: a header counts at most 65,535 records.
    Bytes& bytes = readBuffer();
    readFile(path, recordSize * 65536, bytes);
    if (bytes.size() < 4)
        throw StoreError(path.string() + ": file is truncated (" + std::to_string(bytes.size()) +
                         " bytes)");
    const std::size_t last = getU16(bytes.data() + 2);
    const std::size_t count = last > 1 ? last - 1 : 0;
    const std::size_t rows =
        bytes.size() >= recordSize ? std::min(count, bytes.size() / recordSize - 1) : 0;

    std::vector<Record> records;
    records.reserve(rows);
    const std::uint8_t* first = bytes.data() + recordSize;
    const int stored = std::popcount(unsigned(bitset));
    if (stored != fields)
        decodeAnyLayout(first, rows, fields, bitset, records);
    else if (bitset == 0x1F)
        decodeLayout<0x1F>(first, rows, records);
    else if (bitset == 0x3F)
        decodeLayout<0x3F>(first, rows, records);
    else if (bitset == 0x7F)
#if defined(__SSE2__)
        decode7Daily(first, rows, records);
#else
        decodeLayout<0x7F>(first, rows, records);
#endif
    else if (bitset == 0xBF)
        decodeLayout<0xBF>(first, rows, records);
    else if (bitset == 0xFF)
        decodeLayout<0xFF>(first, rows, records);
    else
        decodeAnyLayout(first, rows, fields, bitset, records);
    return records;
}

namespace {

// One value as MBF; throws as floatToMbf does for what MBF cannot hold.
inline void putMbf(float v, std::uint8_t* p)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    if (exponent + 2 > 255) [[unlikely]]
        floatToMbf(v, p); // infinity, NaN or too large: its error
    const std::uint32_t mbf =
        ((exponent + 2) << 24) | ((bits >> 8) & 0x800000u) | (bits & 0x7FFFFFu);
    putU32(p, exponent == 0 ? 0u : mbf); // zero and denormals are stored as zero
}

template <int Position> float valueAt(const Record& r)
{
    if constexpr (Position == 0)
        return dateNumberToFloat(r.date);
    else if constexpr (Position == 1)
        return float(r.time);
    else if constexpr (Position == 2)
        return r.open;
    else if constexpr (Position == 3)
        return r.high;
    else if constexpr (Position == 4)
        return r.low;
    else if constexpr (Position == 5)
        return r.close;
    else if constexpr (Position == 6)
        return r.volume;
    else
        return r.openInterest;
}

template <std::uint8_t Bitset, std::size_t... K>
void encodeLayout(const Record* r, std::size_t count, std::uint8_t* p, std::index_sequence<K...>)
{
    constexpr std::array<int, 8> position = positionsOf(Bitset);
    for (const Record* end = r + count; r != end; ++r, p += 4 * sizeof...(K))
        (putMbf(valueAt<position[K]>(*r), p + 4 * K), ...);
}

template <std::uint8_t Bitset>
void encodeLayout(const Record* records, std::size_t count, std::uint8_t* p)
{
    encodeLayout<Bitset>(records, count, p,
                         std::make_index_sequence<std::popcount(unsigned(Bitset))>{});
}

} // namespace

void encodeRows(const Record* records, std::size_t count, int fields, std::uint8_t bitset,
                std::uint8_t* p)
{
    (void)fields;
    switch (bitset) { // the layouts securities are made with
    case 0x7F:
        return encodeLayout<0x7F>(records, count, p);
    case 0x3F:
        return encodeLayout<0x3F>(records, count, p);
    case 0x1F:
        return encodeLayout<0x1F>(records, count, p);
    case 0xFF:
        return encodeLayout<0xFF>(records, count, p);
    case 0xBF:
        return encodeLayout<0xBF>(records, count, p);
    default:
        break;
    }
    for (const Record* r = records; r != records + count; ++r) {
        for (const std::uint8_t field : FieldOrder) {
            if (!(bitset & field))
                continue;
            double v = 0;
            switch (field) {
            case FieldDate:
                v = dateNumberToFloat(r->date);
                break;
            case FieldTime:
                v = r->time;
                break;
            case FieldOpen:
                v = r->open;
                break;
            case FieldHigh:
                v = r->high;
                break;
            case FieldLow:
                v = r->low;
                break;
            case FieldClose:
                v = r->close;
                break;
            case FieldVolume:
                v = r->volume;
                break;
            default:
                v = r->openInterest;
                break;
            }
            floatToMbf(v, p);
            p += 4;
        }
    }
}

Bytes encodeDataFile(const std::vector<Record>& records, int fields, std::uint8_t bitset,
                     const std::string& what)
{
    if (records.size() > MaxRecordsPerFile)
        throw StoreError(what + ": a MetaStock security holds at most " +
                         std::to_string(MaxRecordsPerFile) + " records");
    const std::size_t recordSize = 4 * std::size_t(fields);
    Bytes bytes(recordSize * (records.size() + 1), 0);
    putU16(bytes.data() + 2, std::uint16_t(records.size() + 1));
    encodeRows(records.data(), records.size(), fields, bitset, bytes.data() + recordSize);
    return bytes;
}

void encodeDataFilePiece(const std::vector<Record>& records, int fields, std::uint8_t bitset,
                         std::uint64_t offset, std::uint8_t* out, std::size_t n)
{
    const std::size_t recordSize = 4 * std::size_t(fields);
    std::size_t slot = std::size_t(offset / recordSize), slots = n / recordSize;
    if (slot == 0 && slots > 0) {
        std::memset(out, 0, recordSize);
        putU16(out + 2, std::uint16_t(records.size() + 1));
        out += recordSize;
        ++slot;
        --slots;
    }
    if (slots > 0)
        encodeRows(records.data() + (slot - 1), slots, fields, bitset, out);
}

std::string undecodableRecord(const std::vector<Record>& records, const std::string& fileName)
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!isValidDateNumber(records[i].date))
            return fileName + ": record " + std::to_string(i + 1) + " has no date (" +
                   std::to_string(records[i].date) + ")";
    return {};
}

int dataFileRecordCount(const std::filesystem::path& path, int fields)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    std::uint8_t head[4] = {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, 4, 0) == 4;
    ::close(fd);
    if (!ok)
        return -1;
    const std::size_t recordSize = 4 * std::size_t(fields);
    const std::size_t last = getU16(head + 2);
    const std::size_t count = last > 1 ? last - 1 : 0;
    const std::size_t available =
        std::size_t(st.st_size) >= recordSize ? std::size_t(st.st_size) / recordSize - 1 : 0;
    return int(std::min(count, available));
}

} // namespace ms

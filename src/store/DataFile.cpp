// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFile.h"

#include "Codec.h"
#include "FolderIndex.h"
#include "StoreError.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARNWICK_DECODE_AVX2 1
#endif
#include <iterator>
#include <type_traits>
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

#if defined(TARNWICK_DECODE_AVX2)
// The same layout with AVX2, where the processor has it (chosen at run time): a row is one
// vector. Its 28 bytes are loaded from 4 bytes before it, so that lanes 2..7 (open .. open
// interest) are already in their places in the record; lane 1 is the date, lane 0 the bytes
// before the row (replaced). Every value is what mbfToFloat and floatToDateNumber give.
[[gnu::target("avx2")]] inline __m256i decodeRowAvx2(const std::uint8_t* p)
{
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4));
    // max(E - 2, 0): the IEEE exponent, 0 where the value reads as zero (E = 0, 1, 2). The lanes
    // hold E < 256 in their low 16 bits, so the 16-bit saturating subtraction is exact.
    const __m256i exponent = _mm256_subs_epu16(_mm256_srli_epi32(raw, 24), _mm256_set1_epi32(2));
    const __m256i bits = _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(raw, _mm256_set1_epi32(0x800000)), 8),
                        _mm256_slli_epi32(exponent, 23)),
        _mm256_and_si256(raw, _mm256_set1_epi32(0x7FFFFF)));
    const __m256i v = _mm256_sign_epi32(bits, exponent); // exponent 0: zero, else unchanged
    // The date as floatToDateNumber: a whole number when 0 < v < 1e7, else 0. v is never NaN or
    // -0, so that is 0 < bits < bits(1e7) as signed integers, tested as one comparison:
    // bits - 1 < bits(1e7) - 1 unsigned, i.e. bits + 0x7FFFFFFF < bits(1e7) + 0x7FFFFFFF signed.
    // Only lane 1 counts; lane 2's limit (the smallest integer) makes the time lane 0 below.
    constexpr std::uint32_t dateLimit = std::bit_cast<std::uint32_t>(1.0e7f) + 0x7FFFFFFFu;
    const __m256i limit =
        _mm256_setr_epi32(0, std::bit_cast<std::int32_t>(dateLimit),
                          std::numeric_limits<std::int32_t>::min(), 0, 0, 0, 0, 0);
    const __m256i sound =
        _mm256_cmpgt_epi32(limit, _mm256_add_epi32(v, _mm256_set1_epi32(0x7FFFFFFF)));
    const __m256i date = _mm256_and_si256(
        _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_castsi256_ps(v)), _mm256_set1_epi32(19000000)),
        sound);
    // [date, 0] (lanes 1 and 2 moved down) over lanes 0 and 1: the record's date and time.
    return _mm256_blend_epi32(v, _mm256_srli_si256(date, 4), 0x03);
}

// The rows as an iterator range that vector::insert copies from: each record is made where it
// belongs and written once, by one store (emplace_back would zero each record first and reload
// the vector's end after every store). Forward: insert counts the range, then copies it; `*`
// gives a value, which insert assigns to the uninitialised room reserved for it.
class Avx2Rows
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = Record;

    explicit Avx2Rows(const std::uint8_t* row) : m_row(row) {}
    [[gnu::target("avx2")]] Record operator*() const
    {
        Record r;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&r), decodeRowAvx2(m_row));
        return r;
    }
    Avx2Rows& operator++()
    {
        m_row += 28;
        return *this;
    }
    Avx2Rows operator++(int)
    {
        Avx2Rows before = *this;
        m_row += 28;
        return before;
    }
    bool operator==(const Avx2Rows&) const = default;

private:
    const std::uint8_t* m_row;
};

// (flatten: the vector's copy loop is inlined here, where AVX2 may be used.)
[[gnu::target("avx2"), gnu::flatten]] void decode7DailyAvx2(const std::uint8_t* p, std::size_t rows,
                                                            std::vector<Record>& out)
{
    static_assert(sizeof(Record) == 32 && std::is_trivially_copyable_v<Record>);
    out.insert(out.end(), Avx2Rows(p), Avx2Rows(p + 28 * rows));
}

std::atomic<bool> vectorDecodeAllowed{true};

bool useAvx2()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available && vectorDecodeAllowed.load(std::memory_order_relaxed);
}
#endif

void decode7DailyLayout(const std::uint8_t* p, std::size_t rows, std::vector<Record>& out)
{
#if defined(TARNWICK_DECODE_AVX2)
    if (useAvx2())
        return decode7DailyAvx2(p, rows, out);
#endif
#if defined(__SSE2__)
    decode7Daily(p, rows, out);
#else
    decodeLayout<0x7F>(p, rows, out);
#endif
}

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
    decodeRows(bytes.data() + recordSize, rows, fields, bitset, records);
    return records;
}

void decodeRows(const std::uint8_t* first, std::size_t rows, int fields, std::uint8_t bitset,
                std::vector<Record>& records)
{
    const int stored = std::popcount(unsigned(bitset));
    if (stored != fields)
        decodeAnyLayout(first, rows, fields, bitset, records);
    else if (bitset == 0x1F)
        decodeLayout<0x1F>(first, rows, records);
    else if (bitset == 0x3F)
        decodeLayout<0x3F>(first, rows, records);
    else if (bitset == 0x7F)
        decode7DailyLayout(first, rows, records);
    else if (bitset == 0xBF)
        decodeLayout<0xBF>(first, rows, records);
    else if (bitset == 0xFF)
        decodeLayout<0xFF>(first, rows, records);
    else
        decodeAnyLayout(first, rows, fields, bitset, records);
}

void setVectorDecode(bool allowed)
{
#if defined(TARNWICK_DECODE_AVX2)
    vectorDecodeAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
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

namespace {

// The judgement of checkDataFile on a file of `size` bytes whose header record has been read;
// `readAt(into, bytes, offset)` reads more of it.
template <class ReadAt>
void judgeDataFile(DataFileCheck& check, const std::string& name, std::size_t size,
                   const std::uint8_t* head, int fields, std::uint8_t bitset, ReadAt readAt)
{
    const std::size_t recordSize = 4 * std::size_t(fields);
    const std::size_t last = getU16(head + 2);
    const std::size_t count = last > 1 ? last - 1 : 0;
    const std::size_t available = size >= recordSize ? size / recordSize - 1 : 0;
    check.records = int(std::min(count, available));
    if (size < recordSize) {
        // Not even its header record: whatever wrote it stopped half way.
        check.damage = name + ": file is truncated (" + std::to_string(size) + " bytes)";
    } else if (count > available) {
        check.damage = name + ": header counts " + std::to_string(count) +
                       " records, the file holds " + std::to_string(available);
    } else if (available > count) {
        // Bytes after the counted rows are normal; rows that go on in date order are not: the
        // count was cut. Intraday rows go on within a day, by their time (the second value).
        const bool timed = (bitset & FieldTime) != 0 && fields >= 2;
        const std::size_t keyBytes = timed ? 8 : 4;
        std::uint8_t rows[2][8] = {};
        const bool lastOk = count == 0 || readAt(rows[0], keyBytes, count * recordSize);
        const bool nextOk = readAt(rows[1], keyBytes, (count + 1) * recordSize);
        const std::int32_t lastDate =
            count == 0 ? 19000101 : floatToDateNumber(mbfToFloat(rows[0]));
        const std::int32_t nextDate = floatToDateNumber(mbfToFloat(rows[1]));
        const std::int32_t lastTime =
            timed && count > 0 ? floatToTimeNumber(mbfToFloat(rows[0] + 4)) : -1;
        const std::int32_t nextTime = timed ? floatToTimeNumber(mbfToFloat(rows[1] + 4)) : -1;
        if (lastOk && nextOk && isValidDateNumber(nextDate) && isValidDateNumber(lastDate) &&
            (nextDate > lastDate || (timed && nextDate == lastDate && nextTime > lastTime))) {
            check.damage = name + ": header counts " + std::to_string(count) +
                           " records, the file holds " + std::to_string(available) +
                           " in date order";
            check.rowsAfterCount = true;
        }
    }
}

} // namespace

std::vector<Record> readDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset,
                                 DataFileCheck& check)
{
    std::vector<Record> records = readDataFile(path, fields, bitset);
    // Judged on the bytes just read (kept in the thread's buffer): no second look at the file.
    const Bytes& bytes = readBuffer();
    check = {};
    judgeDataFile(check, path.filename().string(), bytes.size(), bytes.data(), fields, bitset,
                  [&](std::uint8_t* into, std::size_t n, std::size_t offset) {
                      if (offset + n > bytes.size())
                          return false;
                      std::memcpy(into, bytes.data() + offset, n);
                      return true;
                  });
    return records;
}

DataFileCheck checkDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset)
{
    DataFileCheck check;
    const std::string name = path.filename().string();
    // Non-blocking, so that a FIFO under a data file's name is reported instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link
        {
        };
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            check.damage = name + ": a link to a file that does not exist";
        else if (error == ENOENT)
            check.damage = name + ": missing";
        else
            check.damage = name + ": cannot open file (" + std::strerror(error) + ")";
        return check;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        check.damage = name + ": not a regular file";
        return check;
    }
    const std::size_t size = std::size_t(st.st_size);
    std::uint8_t head[4] = {};
    if (::pread(fd, head, 4, 0) != 4) {
        ::close(fd);
        check.damage = name + ": file is truncated (" + std::to_string(size) + " bytes)";
        return check;
    }
    judgeDataFile(check, name, size, head, fields, bitset,
                  [fd](std::uint8_t* into, std::size_t n, std::size_t offset) {
                      return ::pread(fd, into, n, off_t(offset)) == ssize_t(n);
                  });
    ::close(fd);
    return check;
}

int dataFileRecordCount(const std::filesystem::path& path, int fields)
{
    return checkDataFile(path, fields, 0).records;
}

} // namespace ms

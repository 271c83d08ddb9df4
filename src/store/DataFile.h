// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileIo.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ms {

// One price record. Values are kept as the single-precision floats the file holds, so records
// that are not changed are written back bit for bit.
struct Record
{
    std::int32_t date = 0; // yyyymmdd
    std::int32_t time = 0; // hhmmss, intraday only
    float open = 0;
    float high = 0;
    float low = 0;
    float close = 0;
    float volume = 0;
    float openInterest = 0;
};

// At most this many rows fit a data file (its header counts records in 16 bits, header included).
inline constexpr std::size_t MaxRecordsPerFile = 65534;

// Reads the records of a data file laid out by `bitset` (`fields` values a row). Trusts the
// header's count over the file size; a file shorter than its count gives the rows it holds.
std::vector<Record> readDataFile(const std::filesystem::path& path, int fields,
                                 std::uint8_t bitset);

// The decoding behind readDataFile: `rows` rows of `4 * fields` bytes from `first`, appended to
// `records`. `first` is the first row of a data file's bytes: the header record before it is
// part of the same buffer (4 bytes before a row may be read).
void decodeRows(const std::uint8_t* first, std::size_t rows, int fields, std::uint8_t bitset,
                std::vector<Record>& records);

// Test hook: false makes the decode use only its portable loops (no AVX2), so that both are
// tested on a processor that has AVX2. Default true.
void setVectorDecode(bool allowed);

// readDataFile keeps the bytes it read in a buffer of the calling thread for the next call;
// this frees it when it holds more than `largerThan` bytes (for threads that read many files).
void releaseReadBuffer(std::size_t largerThan = 0);

// The bytes of a data file holding `records`. Throws StoreError (naming `what`) when a value
// cannot be stored or there are too many rows.
Bytes encodeDataFile(const std::vector<Record>& records, int fields, std::uint8_t bitset,
                     const std::string& what);
// Bytes [offset, offset + n) of what encodeDataFile gives, both whole records.
void encodeDataFilePiece(const std::vector<Record>& records, int fields, std::uint8_t bitset,
                         std::uint64_t offset, std::uint8_t* out, std::size_t n);

// The rows of `records` as stored, `4 * fields` bytes each, into `out`.
void encodeRows(const Record* records, std::size_t count, int fields, std::uint8_t bitset,
                std::uint8_t* out);

// "F5.DAT: record 12 has no date (...)" for the first record whose date is no calendar date, ""
// when every one has a date.
std::string undecodableRecord(const std::vector<Record>& records, const std::string& fileName);

// A data file by its size and header, without decoding its rows.
struct DataFileCheck
{
    // What is wrong ("F2.DAT: missing", "F2.DAT: header counts 5 records, the file holds 4"),
    // "" when it is sound: missing (or a link to nothing), no regular file, shorter than its
    // header record or than its count, or rows in date order (date and time for a `bitset`
    // with a time) after the counted ones (a count that was cut). Bytes after the counted rows
    // are no damage.
    std::string damage;
    // Rows it holds by its header (never more than its size allows); -1 when it cannot be read.
    int records = -1;
    // The damage is rows in order after the count: what a live writer's append also shows
    // until it writes the count.
    bool rowsAfterCount = false;
};
DataFileCheck checkDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset);
// readDataFile, with `check` set as checkDataFile would set it, judged on the bytes it read.
std::vector<Record> readDataFile(const std::filesystem::path& path, int fields, std::uint8_t bitset,
                                 DataFileCheck& check);

// Records a data file holds by its header (never more than its size allows), without decoding
// them; -1 when it cannot be read or is no regular file.
int dataFileRecordCount(const std::filesystem::path& path, int fields);

} // namespace ms

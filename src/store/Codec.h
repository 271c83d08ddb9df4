// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// Byte-level encodings of the MetaStock format: MBF singles, date numbers, little-endian integers
// and the single-byte (Windows-1252) text of names.
namespace ms {

// MBF single -> IEEE float. Exponent 0 is zero; exponents 1 and 2 lie below the IEEE normal
// range and are read as zero too (some writers store zero as 00 00 00 02).
// (Inline: it runs for every stored value.)
inline float mbfToFloat(const std::uint8_t* p)
{
    const std::uint32_t raw = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                              (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    const std::uint32_t exponent = raw >> 24;
    const std::uint32_t bits =
        ((raw & 0x800000u) << 8) | ((exponent - 2) << 23) | (raw & 0x7FFFFFu);
    return std::bit_cast<float>(exponent > 2 ? bits : 0u); // kept branch-free for the decode loop
}

// IEEE -> MBF. The value is rounded to single precision first. Throws StoreError for NaN,
// infinity and magnitudes MBF cannot hold (about 1.7e38 and up); denormals become zero.
void floatToMbf(double value, std::uint8_t* p);

// true when floatToMbf accepts the value: finite as a float, with an exponent MBF holds.
// (Inline: it runs for every value added.)
inline bool fitsMbf(double value)
{
    const float f = static_cast<float>(value);
    return std::isfinite(value) && std::isfinite(f) &&
           ((std::bit_cast<std::uint32_t>(f) >> 23) & 0xFFu) + 2 <= 255;
}

// The double nearest to the shortest decimal that reads back as the same float, so a stored
// 19.99 comes out as 19.99 rather than 19.9899997711182.
double shortestDouble(float value);

// Date numbers: yyyymmdd. MetaStock floats hold (year - 1900) * 10000 + month * 100 + day.
inline std::int32_t floatToDateNumber(float value)
{
    // Stored dates are whole numbers; anything out of range (or NaN) is "no date".
    const bool sound = value > 0.0f && value < 1.0e7f;
    const std::int32_t n = std::int32_t(sound ? value : 0.0f);
    return sound ? n + 19000000 : 0;
}
float dateNumberToFloat(std::int32_t yyyymmdd);
// Intraday time: a float hhmmss.
inline std::int32_t floatToTimeNumber(float value)
{
    const bool sound = value > 0.0f && value < 1.0e7f;
    return std::int32_t(sound ? value : 0.0f);
}

inline bool isValidDateNumber(std::int32_t n)
{
    const int year = n / 10000, month = (n / 100) % 100, day = n % 100;
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}
// The dates written: those the reader gives back. Its date numbers in floats have at most seven
// digits (floatToDateNumber takes 1e7 and up for no date), so 2899-12-31 (9991231) is the last;
// 2900-01-01 (10000101) would be written exactly and read as no date.
constexpr std::int32_t FirstStorableDate = 19000101;
constexpr std::int32_t LastStorableDate = 28991231;
// The range as messages name it.
constexpr const char* StorableDates = "1900-01-01 to 2899-12-31";
inline bool isStorableDate(std::int32_t n)
{
    return isValidDateNumber(n) && n >= FirstStorableDate && n <= LastStorableDate;
}

std::uint16_t getU16(const std::uint8_t* p);
std::uint32_t getU32(const std::uint8_t* p);
float getIeee(const std::uint8_t* p);
void putU16(std::uint8_t* p, std::uint16_t v);
void putU32(std::uint8_t* p, std::uint32_t v);
void putIeee(std::uint8_t* p, float v);

// Windows-1252 <-> UTF-8. Bytes without a character in 1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D) map
// to the C1 control of the same number, as Windows does, so every byte survives a round trip.
std::string cp1252ToUtf8(std::string_view bytes);
// Throws StoreError naming `what` when the text holds a character 1252 cannot store or is not
// valid UTF-8.
std::string utf8ToCp1252(std::string_view text, std::string_view what);

// Text of a fixed-size field: stops at the first NUL, drops trailing blanks and NULs.
std::string fieldText(const std::uint8_t* p, std::size_t size);

} // namespace ms

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Codec.h"

#include "StoreError.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ms {

namespace {
// IEEE exponent field of the value rounded to float; -1 when the value cannot be stored.
int roundedExponent(double value, std::uint32_t& bits)
{
    if (!std::isfinite(value))
        return -1;
    const float f = static_cast<float>(value);
    if (!std::isfinite(f))
        return -1;
    bits = std::bit_cast<std::uint32_t>(f);
    const int exponent = int((bits >> 23) & 0xFFu);
    if (exponent + 2 > 255)
        return -1;
    return exponent;
}
} // namespace

void floatToMbf(double value, std::uint8_t* p)
{
    std::uint32_t bits = 0;
    const int exponent = roundedExponent(value, bits);
    if (exponent < 0)
        throw StoreError("the value " + std::to_string(value) +
                         " cannot be stored in a MetaStock file");
    if (exponent == 0) { // zero or a denormal
        std::memset(p, 0, 4);
        return;
    }
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    p[0] = std::uint8_t(mantissa & 0xFFu);
    p[1] = std::uint8_t((mantissa >> 8) & 0xFFu);
    p[2] = std::uint8_t(((mantissa >> 16) & 0x7Fu) | ((bits >> 24) & 0x80u));
    p[3] = std::uint8_t(exponent + 2);
}

double shortestDouble(float value)
{
    if (value == 0.0f)
        return 0.0; // also drops a negative zero
    if (std::trunc(value) == value && std::fabs(value) <= 16777216.0f)
        return value; // whole numbers (most volumes) are exact already
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    double result = value;
    std::from_chars(buffer, end, result);
    return result;
}

float dateNumberToFloat(std::int32_t yyyymmdd)
{
    if (yyyymmdd <= 0)
        return 0.0f;
    return float(yyyymmdd - 19000000);
}

std::uint16_t getU16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

float getIeee(const std::uint8_t* p)
{
    return std::bit_cast<float>(getU32(p));
}

void putU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v & 0xFF);
    p[1] = std::uint8_t(v >> 8);
}

void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t((v >> (8 * i)) & 0xFF);
}

void putIeee(std::uint8_t* p, float v)
{
    putU32(p, std::bit_cast<std::uint32_t>(v));
}

namespace {

// Unicode code points of bytes 0x80..0x9F; the five unassigned bytes keep their C1 value.
constexpr char16_t High1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = std::uint8_t(ch);
        if (b < 0x80)
            out += ch;
        else if (b < 0xA0)
            appendUtf8(out, High1252[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

std::string utf8ToCp1252(std::string_view text, std::string_view what)
{
    std::string out;
    out.reserve(text.size());
    auto bad = [&](const char* why) { throw StoreError(std::string(what) + ": " + why); };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = std::uint8_t(text[i]);
        char32_t c = 0;
        std::size_t n = 0;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            n = 4;
        } else {
            bad("the text is not valid UTF-8");
        }
        if (i + n > text.size())
            bad("the text is not valid UTF-8");
        for (std::size_t k = 1; k < n; ++k) {
            const auto cont = std::uint8_t(text[i + k]);
            if ((cont & 0xC0) != 0x80)
                bad("the text is not valid UTF-8");
            c = (c << 6) | (cont & 0x3F);
        }
        i += n;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        bool found = false;
        for (int k = 0; k < 32; ++k) {
            if (High1252[k] == c) {
                out += char(0x80 + k);
                found = true;
                break;
            }
        }
        if (!found)
            bad("it holds a character that a MetaStock file cannot store (names are Windows-1252 "
                "text)");
    }
    return out;
}

std::string fieldText(const std::uint8_t* p, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0))
        --n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace ms

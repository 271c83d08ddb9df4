// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvFields.h"

#include "CsvHeader.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "store/Codec.h"

namespace csv {

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view unquoted(std::string_view s)
{
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = trimmed(s.substr(1, s.size() - 2));
    return s;
}

bool isAscii(std::string_view s)
{
    // Eight bytes a step: a whole input is checked once before its rows are read.
    std::size_t i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        high |= word;
    }
    for (; i < s.size(); ++i)
        high |= static_cast<unsigned char>(s[i]);
    return (high & 0x8080808080808080u) == 0;
}

bool plainNumber(std::string_view s, double& out, bool decimalComma)
{
    // Checked by hand first: from_chars alone would also take exponents, "inf" and "nan".
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-')
        ++i;
    const std::size_t intStart = i;
    while (i < s.size() && digit(s[i]))
        ++i;
    if (i == intStart || i - intStart > 30)
        return false;
    std::size_t point = std::string_view::npos;
    if (i < s.size() && s[i] == (decimalComma ? ',' : '.')) {
        point = i++;
        const std::size_t fracStart = i;
        while (i < s.size() && digit(s[i]))
            ++i;
        if (i == fracStart || i - fracStart > 30)
            return false;
    }
    if (i != s.size())
        return false;
    // Up to 15 digits: the digits and the power of ten are both exact doubles, so one division
    // rounds correctly, to what from_chars gives at a fraction of its cost.
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const std::size_t decimals = point == std::string_view::npos ? 0 : s.size() - point - 1;
    const std::size_t start = s[0] == '-' ? 1 : 0;
    if (s.size() - start - (point == std::string_view::npos ? 0 : 1) <= 15) {
        std::uint64_t digits = 0;
        for (std::size_t k = start; k < s.size(); ++k)
            if (k != point)
                digits = digits * 10 + std::uint64_t(s[k] - '0');
        const double value = double(digits) / Powers[decimals];
        out = start ? -value : value;
        return true;
    }
    char buffer[64];
    std::memcpy(buffer, s.data(), s.size());
    if (point != std::string_view::npos)
        buffer[point] = '.';
    const auto r = std::from_chars(buffer, buffer + s.size(), out);
    return r.ec == std::errc() && r.ptr == buffer + s.size();
}

qint32 isoDate(std::string_view s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return 0;
    // All eight digits checked at once: it runs for every row of an import.
    const unsigned d[8] = {unsigned(s[0] - '0'), unsigned(s[1] - '0'), unsigned(s[2] - '0'),
                           unsigned(s[3] - '0'), unsigned(s[5] - '0'), unsigned(s[6] - '0'),
                           unsigned(s[8] - '0'), unsigned(s[9] - '0')};
    if ((d[0] > 9) | (d[1] > 9) | (d[2] > 9) | (d[3] > 9) | (d[4] > 9) | (d[5] > 9) | (d[6] > 9) |
        (d[7] > 9))
        return 0;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = int(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]), m = int(d[4] * 10 + d[5]),
              dd = int(d[6] * 10 + d[7]);
    if (y < 1 || m < 1 || m > 12 || dd < 1)
        return 0;
    if (dd > days[m - 1] && !(m == 2 && dd == 29 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)))
        return 0;
    return y * 10000 + m * 100 + dd;
}

RowShape rowShape(const CsvColumns& columns)
{
    RowShape shape;
    if (columns.ticker >= 0 || columns.period >= 0)
        return shape;
    const int count = columns.count ? columns.count : 7;
    if (count > RowShape::MaxColumns)
        return shape;
    bool taken[RowShape::MaxColumns] = {};
    auto give = [&](int column, RowShape::Role role, int slot) {
        if (column < 0)
            return true;
        if (column >= count || taken[column])
            return false;
        taken[column] = true;
        shape.role[column] = role;
        shape.slot[column] = std::uint8_t(slot);
        return true;
    };
    const int values[6] = {columns.open,  columns.high,   columns.low,
                           columns.close, columns.volume, columns.openInterest};
    bool sound = give(columns.count ? columns.date : 0, RowShape::Date, 0) &&
                 give(columns.count ? columns.time : -1, RowShape::Time, 0);
    for (int k = 0; sound && k < 6; ++k)
        sound = give(columns.count ? values[k] : k + 1, RowShape::Value, k);
    if (!sound)
        return RowShape();
    shape.minFields = columns.count ? count : 6;
    shape.maxFields = count;
    return shape;
}

int plainRow(std::string_view line, const RowShape& shape, qint32& date, double* values)
{
    static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const char* p = line.data();
    const char* const end = p + line.size();
    int column = 0;
    for (;; ++column) {
        if (column >= shape.maxFields)
            return 0;
        const RowShape::Role role = shape.role[column];
        if (role == RowShape::Value || role == RowShape::Time) {
            // As plainNumber: [-]digits[.digits]; up to 15 digits in one exact division.
            const char* const start = p;
            const bool negative = p < end && *p == '-';
            p += negative;
            std::uint64_t digits = 0;
            int count = 0, decimals = 0;
            const char* const whole = p;
            for (; p < end && unsigned(*p - '0') < 10; ++p, ++count)
                digits = digits * 10 + unsigned(*p - '0');
            const bool emptyTime = role == RowShape::Time && p == start && (p == end || *p == ',');
            if (!emptyTime) {
                if (p == whole)
                    return 0;
                if (p < end && *p == '.') {
                    const char* const fraction = ++p;
                    for (; p < end && unsigned(*p - '0') < 10; ++p, ++count)
                        digits = digits * 10 + unsigned(*p - '0');
                    if (p == fraction)
                        return 0;
                    decimals = int(p - fraction);
                }
                if (p < end && *p != ',')
                    return 0;
                double value;
                if (count <= 15) {
                    value = double(digits) / Powers[decimals];
                    value = negative ? -value : value;
                } else if (!plainNumber(std::string_view(start, std::size_t(p - start)), value)) {
                    return 0;
                }
                if (role == RowShape::Time) {
                    if (value != 0)
                        return 0;
                } else if (ms::fitsMbf(value)) {
                    values[shape.slot[column]] = value;
                } else {
                    return 0; // the general reading names the value
                }
            }
        } else {
            // A field the general reading would split otherwise (';', ", " in the user's format)
            // or unquote goes that way.
            const char* const start = p;
            for (; p < end && *p != ','; ++p)
                if (*p == ';' || *p == ' ' || *p == '"')
                    return 0;
            if (role == RowShape::Date) {
                const std::string_view field(start, std::size_t(p - start));
                // A valid yyyy-mm-dd needs only its range checked.
                date = isoDate(field);
                if (date && (date < ms::FirstStorableDate || date > ms::LastStorableDate))
                    return 0;
                if (!date && field.size() == 8) {
                    std::int64_t n = 0;
                    bool digits = true;
                    for (const char c : field) {
                        digits = digits && digit(c);
                        n = n * 10 + (c - '0');
                    }
                    date = digits && ms::isStorableDate(qint32(n)) ? qint32(n) : 0;
                }
                if (!date)
                    return 0;
            }
        }
        if (p == end)
            break;
        ++p; // the comma
    }
    const int fields = column + 1;
    return fields >= shape.minFields ? fields : 0;
}

} // namespace csv

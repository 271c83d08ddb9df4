#include "CsvFields.h"

#include <charconv>
#include <cstring>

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
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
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
    int v[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (std::size_t j = starts[k]; j < starts[k] + lengths[k]; ++j) {
            if (!digit(s[j]))
                return 0;
            v[k] = v[k] * 10 + (s[j] - '0');
        }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = v[0], m = v[1], d = v[2];
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return 0;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > days[m - 1] + (m == 2 && leap ? 1 : 0))
        return 0;
    return y * 10000 + m * 100 + d;
}

} // namespace csv

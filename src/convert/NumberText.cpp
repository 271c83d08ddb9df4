// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberText.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Appends a printed number (see PrintedNumber) to `out`; the export's hot path.
void appendPrinted(QByteArray& out, double value, const QByteArray& decimalPoint)
{
    const double magnitude = std::fabs(value);
    char buffer[400];
    // The shortest text that reads back as the value; values from the store have at most nine
    // significant digits. Longer ones are cut to fifteen.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    std::string_view digits(buffer, std::size_t(end - buffer));
    int significant = 0;
    bool leading = true;
    for (const char c : digits) {
        if (c == 'e')
            break;
        if (c >= '1' && c <= '9')
            leading = false;
        if (!leading && c >= '0' && c <= '9')
            ++significant;
    }
    if (significant > 15) {
        end =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::general, 15)
                .ptr;
        digits = std::string_view(buffer, std::size_t(end - buffer));
    }
    std::string plainDigits;
    if (digits.find('e') != std::string_view::npos) {
        // Plain notation also for very large and very small values.
        const int exponent = int(std::floor(std::log10(magnitude)));
        const int decimals = std::clamp(14 - exponent, 0, 340);
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                            decimals)
                  .ptr;
        plainDigits.assign(buffer, end);
        if (plainDigits.find('.') != std::string::npos) {
            while (plainDigits.back() == '0')
                plainDigits.pop_back();
            if (plainDigits.back() == '.')
                plainDigits.pop_back();
        }
        digits = plainDigits;
    }
    out += value < 0 ? '-' : ' ';
    const std::size_t dot = digits.find('.');
    if (dot == std::string_view::npos || decimalPoint == ".") {
        out.append(digits.data(), qsizetype(digits.size()));
    } else {
        out.append(digits.data(), qsizetype(dot));
        out += decimalPoint;
        out.append(digits.data() + dot + 1, qsizetype(digits.size() - dot - 1));
    }
    out += ' ';
}

} // namespace

namespace {

// ShortFloatDigits with `point` as the decimal point.
char* shortDigits(char* p, float a, char point)
{
    static constexpr double pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (!(a >= 0.001f && a < 16777216.0f))
        return nullptr;
    // Below 2^24 every integer is a float of its own, so no text that rounds left of the point
    // reads back as `a`: the shortest text is the one with the fewest decimals that does.
    for (int k = 0; k <= 8; ++k) {
        // Rounded to the nearest integer, ties to even (as nearbyint): exact below 2^52, and
        // a * 10^8 stays below 2^51.
        constexpr double Shift = 4503599627370496.0; // 2^52
        const double m = (double(a) * pow10[k] + Shift) - Shift;
        if (float(m / pow10[k]) != a)
            continue;
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, std::uint64_t(m)).ptr;
        const int n = int(end - digits);
        if (k == 0) {
            std::memcpy(p, digits, std::size_t(n));
            return p + n;
        }
        if (n <= k) {
            *p++ = '0';
            *p++ = point;
            for (int z = n; z < k; ++z)
                *p++ = '0';
            std::memcpy(p, digits, std::size_t(n));
            return p + n;
        }
        std::memcpy(p, digits, std::size_t(n - k));
        p += n - k;
        *p++ = point;
        std::memcpy(p, digits + n - k, std::size_t(k));
        return p + k;
    }
    return nullptr;
}

} // namespace

char* shortFloatDigits(char* p, float a)
{
    return shortDigits(p, a, '.');
}

char* shortestText(char* p, float v)
{
    if (v == 0.0f) {
        *p++ = '0';
        return p;
    }
    char* q = p;
    if (v < 0)
        *q++ = '-';
    if (char* const end = shortDigits(q, std::fabs(v), '.')) {
        // The fewest decimals are the shortest digits; the exponent form of d digits takes
        // d + 4 characters ("1e+06"), and one more for its point.
        const char* first = q;
        while (first < end && (*first == '0' || *first == '.'))
            ++first;
        const char* last = end;
        const bool point = std::memchr(q, '.', std::size_t(end - q)) != nullptr;
        if (!point)
            while (last > first && last[-1] == '0')
                --last;
        const bool pointInside = point && std::memchr(first, '.', std::size_t(last - first));
        const long digits = (last - first) - (pointInside ? 1 : 0);
        if (end - q <= digits + (digits > 1 ? 1 : 0) + 4)
            return end;
    }
    return std::to_chars(p, p + 48, v).ptr;
}

char* plainText(char* p, float v)
{
    if (v == 0.0f) {
        *p = '0';
        return p + 1;
    }
    char* const digits = v < 0 ? (*p = '-', p + 1) : p;
    if (char* const end = shortFloatDigits(digits, std::fabs(v)))
        return end;
    return std::to_chars(p, p + 64, v, std::chars_format::fixed).ptr;
}

char* printStored(char* p, float value, const QByteArray& decimalPoint)
{
    char digits[64];
    const float magnitude = std::fabs(value);
    if (decimalPoint.size() == 1) {
        *p = value < 0 ? '-' : ' ';
        if (char* end = shortDigits(p + 1, magnitude, decimalPoint[0])) {
            *end = ' ';
            return end + 1;
        }
    }
    const char* end = shortFloatDigits(digits, magnitude);
    if (!end) {
        end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        if (std::find(static_cast<const char*>(digits), end, 'e') != end) {
            // large or tiny: the general path
            QByteArray slow;
            appendPrinted(slow, double(value), decimalPoint);
            std::memcpy(p, slow.constData(), std::size_t(slow.size()));
            return p + slow.size();
        }
    }
    *p++ = value < 0 ? '-' : ' ';
    for (const char* d = digits; d != end; ++d) {
        if (*d == '.') {
            std::memcpy(p, decimalPoint.constData(), std::size_t(decimalPoint.size()));
            p += decimalPoint.size();
        } else {
            *p++ = *d;
        }
    }
    *p++ = ' ';
    return p;
}

QString printedNumber(double value)
{
    QByteArray out;
    appendPrinted(out, value, QString(QLocale().decimalPoint()).toUtf8());
    return QString::fromUtf8(out);
}

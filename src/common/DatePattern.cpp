// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatePattern.h"

#include "LocaleDates.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

int repeatCount(const QString& s, qsizetype i)
{
    qsizetype j = i;
    while (j < s.size() && s[j] == s[i])
        ++j;
    return int(j - i);
}

// Quoted text as QLocale reads it: '' is one quote, inside and outside quotes.
QString readQuoted(const QString& format, qsizetype& i)
{
    ++i;
    if (i == format.size())
        return {};
    if (format[i] == u'\'') {
        ++i;
        return QStringLiteral("'");
    }
    QString result;
    while (i < format.size()) {
        if (format[i] == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                result += u'\'';
                i += 2;
            } else {
                break;
            }
        } else {
            result += format[i++];
        }
    }
    if (i < format.size())
        ++i;
    return result;
}

bool validDate(int y, int m, int d)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= lengths[m - 1] + (m == 2 && leap ? 1 : 0);
}

// 1 (Monday) to 7 (Sunday), from the days since 1970-01-01 of the proleptic Gregorian calendar.
int weekday(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = (long long)era * 146097 + doe - 719468;
    return int(((days % 7) + 7 + 3) % 7) + 1; // 1970-01-01 was a Thursday
}

char* twoDigits(char* p, int v)
{
    *p++ = char('0' + v / 10 % 10);
    *p++ = char('0' + v % 10);
    return p;
}

} // namespace

DatePattern::DatePattern(const QString& pattern, const QLocale& locale)
    : m_pattern(pattern), m_locale(locale)
{
    // Other digits than 0-9 (and an empty pattern, which gives ISO dates) are left to QLocale.
    m_numeric = !pattern.isEmpty() && locale.zeroDigit() == QStringLiteral("0");
    m_arithmetic = m_numeric;
    for (int i = 1; i <= 12; ++i) {
        m_names[0][i] = locale.monthName(i, QLocale::ShortFormat).toUtf8().toStdString();
        m_names[1][i] = locale.monthName(i, QLocale::LongFormat).toUtf8().toStdString();
        if (i <= 7) {
            m_names[2][i] = locale.dayName(i, QLocale::ShortFormat).toUtf8().toStdString();
            m_names[3][i] = locale.dayName(i, QLocale::LongFormat).toUtf8().toStdString();
        }
    }
    auto longest = [&](int kind) {
        std::size_t n = 0;
        for (const std::string& name : m_names[kind])
            n = std::max(n, name.size());
        return n;
    };
    auto literal = [&](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        if (!m_tokens.empty() && m_tokens.back().kind == Kind::Literal)
            m_tokens.back().text.append(utf8.constData(), std::size_t(utf8.size()));
        else
            m_tokens.push_back({Kind::Literal, utf8.toStdString()});
        m_maxSize += std::size_t(utf8.size());
    };
    for (qsizetype i = 0; m_arithmetic && i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            literal(readQuoted(pattern, i));
            continue;
        }
        int repeat = repeatCount(pattern, i);
        if (c == u'y') {
            if (repeat >= 4) {
                repeat = 4;
                m_tokens.push_back({Kind::Year4, {}});
            } else if (repeat >= 2) {
                repeat = 2;
                m_tokens.push_back({Kind::Year2, {}});
            } else {
                literal(QStringLiteral("y"));
            }
            m_maxSize += 4;
        } else if (c == u'M' || c == u'd') {
            m_numeric = m_numeric && repeat <= 2;
            if (repeat > 4) {
                m_arithmetic = false; // left to QLocale's reading of it
                break;
            }
            if (repeat > 2) {
                const int kind = (c == u'M' ? 0 : 2) + (repeat == 4 ? 1 : 0);
                m_tokens.push_back({c == u'M'
                                        ? (repeat == 4 ? Kind::LongMonthName : Kind::MonthName)
                                        : (repeat == 4 ? Kind::LongDayName : Kind::DayName),
                                    {}});
                m_maxSize += longest(kind);
            } else {
                m_tokens.push_back({c == u'M' ? (repeat == 2 ? Kind::Month2 : Kind::Month)
                                              : (repeat == 2 ? Kind::Day2 : Kind::Day),
                                    {}});
                m_maxSize += 2;
            }
        } else {
            literal(pattern.mid(i, repeat)); // a date has no time fields: other letters stay
        }
        i += repeat;
    }
    if (!m_arithmetic)
        m_tokens.clear();
}

char* DatePattern::write(char* p, int year, int month, int day) const
{
    auto name = [&](int kind, int which) {
        const std::string& text = m_names[kind][which];
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    for (const Token& t : m_tokens) {
        switch (t.kind) {
        case Kind::MonthName:
        case Kind::LongMonthName:
            name(t.kind == Kind::MonthName ? 0 : 1, month);
            break;
        case Kind::DayName:
        case Kind::LongDayName:
            name(t.kind == Kind::DayName ? 2 : 3, weekday(year, month, day));
            break;
        case Kind::Literal:
            std::memcpy(p, t.text.data(), t.text.size());
            p += t.text.size();
            break;
        case Kind::Day:
            if (day >= 10)
                *p++ = char('0' + day / 10);
            *p++ = char('0' + day % 10);
            break;
        case Kind::Day2:
            p = twoDigits(p, day);
            break;
        case Kind::Month:
            if (month >= 10)
                *p++ = char('0' + month / 10);
            *p++ = char('0' + month % 10);
            break;
        case Kind::Month2:
            p = twoDigits(p, month);
            break;
        case Kind::Year2:
            p = twoDigits(p, year % 100);
            break;
        case Kind::Year4:
            p = twoDigits(twoDigits(p, year / 100), year % 100);
            break;
        }
    }
    return p;
}

void DatePattern::append(std::string& out, qint32 n) const
{
    const int year = n / 10000, month = n / 100 % 100, day = n % 100;
    if (!m_arithmetic || n <= 0 || !validDate(year, month, day)) {
        const QByteArray text = formatDateNumber(n, m_pattern, m_locale).toUtf8();
        out.append(text.constData(), std::size_t(text.size()));
        return;
    }
    const std::size_t used = out.size();
    out.resize(used + m_maxSize);
    char* const begin = out.data() + used;
    out.resize(used + std::size_t(write(begin, year, month, day) - begin));
}

QString DatePattern::format(qint32 n) const
{
    std::string text;
    append(text, n);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

qint32 DatePattern::parseExact(std::string_view text) const
{
    if (!m_numeric)
        return 0;
    int year = -1, month = -1, day = -1;
    std::size_t at = 0;
    auto digits = [&](std::size_t least, std::size_t most, int& value) {
        std::size_t n = 0;
        value = 0;
        while (n < most && at + n < text.size() && text[at + n] >= '0' && text[at + n] <= '9')
            value = value * 10 + (text[at + n++] - '0');
        at += n;
        return n >= least;
    };
    for (const Token& t : m_tokens) {
        bool ok = true;
        switch (t.kind) {
        case Kind::Literal:
            ok = text.substr(at, t.text.size()) == t.text;
            at += t.text.size();
            break;
        case Kind::Day:
        case Kind::Day2:
            ok = digits(t.kind == Kind::Day ? 1 : 2, 2, day);
            break;
        case Kind::Month:
        case Kind::Month2:
            ok = digits(t.kind == Kind::Month ? 1 : 2, 2, month);
            break;
        case Kind::Year2:
        case Kind::MonthName:
        case Kind::LongMonthName:
        case Kind::DayName:
        case Kind::LongDayName:
            return 0; // the century is not in the text; names are not read here
        case Kind::Year4:
            ok = digits(4, 4, year);
            break;
        }
        if (!ok)
            return 0;
    }
    if (at != text.size() || !validDate(year, month, day))
        return 0;
    // Only a text the pattern itself writes for that date (fields repeated or missing fail here).
    char back[64];
    if (m_maxSize > sizeof back)
        return 0;
    const char* end = write(back, year, month, day);
    if (std::string_view(back, std::size_t(end - back)) != text)
        return 0;
    return year * 10000 + month * 100 + day;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// A date pattern compiled once for formatting many date numbers: gives exactly what
// formatDateNumber(n, pattern, locale) gives, as UTF-8. Numeric patterns (d, dd, M, MM, yy, yyyy
// and literal text, the short dates of most locales) are formatted arithmetically, and so are
// month and day names (MMM, MMMM, ddd, dddd: the locale's names, taken once); locales with their
// own digits go through QLocale.
class DatePattern
{
public:
    explicit DatePattern(const QString& pattern, const QLocale& locale = QLocale());

    // Longest text `write` can produce for a numeric pattern.
    std::size_t maxSize() const { return m_maxSize; }
    // Appends the text of a date number to `out`.
    void append(std::string& out, qint32 dateNumber) const;
    QString format(qint32 dateNumber) const;

    // The date number of `text` when the pattern formats that date exactly as `text`; 0 otherwise
    // (also for patterns that are not numeric or have a two-digit year).
    qint32 parseExact(std::string_view text) const;

    // Digits and literal text only.
    bool isNumeric() const { return m_numeric; }
    // Formatted through QLocale date by date.
    bool needsLocale() const { return !m_arithmetic; }

private:
    enum class Kind
    {
        Literal,
        Day,
        Day2,
        Month,
        Month2,
        Year2,
        Year4,
        MonthName,
        LongMonthName,
        DayName,
        LongDayName
    };
    struct Token
    {
        Kind kind;
        std::string text; // Literal only
    };
    char* write(char* p, int year, int month, int day) const;

    QString m_pattern;
    QLocale m_locale;
    std::vector<Token> m_tokens;
    bool m_numeric = true;
    bool m_arithmetic = true;
    std::size_t m_maxSize = 0;
    // UTF-8 names, [0] unused: months 1 to 12, days 1 (Monday) to 7, short and long.
    std::string m_names[4][13];
};

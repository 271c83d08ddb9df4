// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocaleDates.h"

#include "Clock.h"

#include <QRegularExpression>

namespace {

bool isFieldLetter(QChar c)
{
    return c == u'd' || c == u'M' || c == u'y';
}

// Splits yyyymmdd into its parts; plain truncating division is exact for every valid date.
void splitDateNumber(qint32 n, int& year, int& month, int& day)
{
    day = n % 100;
    month = (n / 100) % 100;
    year = n / 10000;
}

} // namespace

QDate dateNumberToDate(qint32 dateNumber)
{
    if (dateNumber <= 0)
        return {};
    int year, month, day;
    splitDateNumber(dateNumber, year, month, day);
    return QDate(year, month, day); // invalid for month 13, day 0, year 0 ...
}

qint32 dateToDateNumber(const QDate& date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return 0;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QString formatDateNumber(qint32 dateNumber, const QString& pattern, const QLocale& locale)
{
    if (dateNumber == 0)
        return QStringLiteral("N/A");
    const QDate date = dateNumberToDate(dateNumber);
    if (!date.isValid())
        return QString::number(dateNumber);
    if (pattern.isEmpty())
        return date.toString(Qt::ISODate);
    return locale.toString(date, pattern);
}

QString formatLocaleDate(qint32 dateNumber)
{
    if (dateNumber == 0)
        return QStringLiteral("N/A");
    return formatDateNumber(dateNumber, localeShortDatePattern());
}

QString dateSeparatorOf(const QString& pattern)
{
    // Skip text before the first field and the first field itself, then take everything up to
    // the next field letter. Quoted literals count as separator text.
    qsizetype i = 0;
    while (i < pattern.size() && !isFieldLetter(pattern[i]))
        ++i;
    if (i == pattern.size())
        return {};
    const QChar field = pattern[i];
    while (i < pattern.size() && pattern[i] == field)
        ++i;
    const qsizetype start = i;
    while (i < pattern.size() && !isFieldLetter(pattern[i]))
        ++i;
    if (i == pattern.size())
        return {}; // only one field: nothing separates fields
    return pattern.mid(start, i - start);
}

namespace {

QString withFourDigitYear(QString pattern)
{
    // Widen a lone two-digit year ("yy") to four digits; leave "yyyy" alone.
    qsizetype i = 0;
    while ((i = pattern.indexOf(u'y', i)) >= 0) {
        qsizetype end = i;
        while (end < pattern.size() && pattern[end] == u'y')
            ++end;
        if (end - i == 2) {
            pattern.replace(i, 2, QStringLiteral("yyyy"));
            end += 2;
        }
        i = end;
    }
    return pattern;
}

} // namespace

QString localeShortDatePattern()
{
    return withFourDigitYear(QLocale().dateFormat(QLocale::ShortFormat));
}

QString localeDateSeparator()
{
    return dateSeparatorOf(localeShortDatePattern());
}

namespace {

// The order of day, month and year in a pattern ("dMy", "Mdy", "ydM" ...), quoted text skipped.
QString fieldOrder(const QString& pattern, QString* literals)
{
    QString order;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isFieldLetter(c)) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            if (!order.contains(c))
                order += c;
            i = end - 1;
        } else if (c.isLetter() || quoted) {
            *literals += c;
        }
    }
    return order;
}

int monthOfName(const QString& word, const QLocale& locale)
{
    auto norm = [](QString s) {
        s = s.toCaseFolded();
        while (s.endsWith(u'.'))
            s.chop(1);
        return s;
    };
    const QString w = norm(word);
    if (w.isEmpty())
        return 0;
    for (const QLocale& l : {locale, QLocale::c()}) {
        for (int m = 1; m <= 12; ++m) {
            for (const QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
                if (norm(l.monthName(m, f)) == w || norm(l.standaloneMonthName(m, f)) == w)
                    return m;
            }
        }
    }
    return 0;
}

QDate parseDateParts(const QString& t, const QLocale& locale)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    if (const QRegularExpressionMatch m = iso.match(t); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());

    QString literals;
    QString order = fieldOrder(locale.dateFormat(QLocale::ShortFormat), &literals);
    if (order.size() != 3)
        order = QStringLiteral("dMy");
    fieldOrder(locale.dateFormat(QLocale::LongFormat), &literals); // 年, 月, 日 and the like

    // Split into numbers and words; everything else separates them.
    QStringList numbers;
    int month = 0;
    int parts = 0;
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        qsizetype end = i;
        if (c.isDigit()) {
            while (end < t.size() && t[end].isDigit())
                ++end;
            numbers << t.mid(i, end - i);
            ++parts;
        } else if (c.isLetter()) {
            while (end < t.size() && t[end].isLetter())
                ++end;
            const QString word = t.mid(i, end - i);
            if (const int m = monthOfName(word, locale); m && !month) {
                month = m;
                ++parts;
            } else if (!literals.contains(word)) {
                return {}; // a word that is neither a month nor part of the locale's pattern
            }
        } else {
            ++end;
        }
        i = end;
    }
    if (parts != 3 || numbers.size() != (month ? 2 : 3))
        return {};

    // Numbers fill the fields in the locale's order; a month given by name takes its own place.
    QString numericOrder = order;
    if (month)
        numericOrder.remove(u'M');
    int day = 0, year = -1;
    for (qsizetype k = 0; k < numbers.size(); ++k) {
        const QString& n = numbers[k];
        switch (numericOrder[k].unicode()) {
        case 'd':
            if (n.size() > 2)
                return {};
            day = n.toInt();
            break;
        case 'M':
            if (n.size() > 2)
                return {};
            month = n.toInt();
            break;
        default:
            if (n.size() == 4) {
                year = n.toInt();
            } else if (n.size() == 2) {
                // The century that puts the year nearest today: up to 20 years ahead, else back.
                const int now = Clock::today().year();
                year = (now / 100) * 100 + n.toInt();
                if (year > now + 20)
                    year -= 100;
                else if (year <= now - 80)
                    year += 100;
            } else {
                return {};
            }
        }
    }
    return QDate(year, month, day);
}

} // namespace

QDate parseLocaleDate(const QString& text)
{
    return parseLocaleDate(text, QLocale());
}

QDate parseLocaleDate(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate d = parseDateParts(t, locale);
    if (!d.isValid()) // patterns without separators ("yyyyMMdd")
        d = locale.toDate(t, withFourDigitYear(locale.dateFormat(QLocale::ShortFormat)));
    return d;
}

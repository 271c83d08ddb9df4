#include "LocaleDates.h"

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

QDate DateNumberToDate(qint32 dateNumber)
{
    if (dateNumber <= 0)
        return {};
    int year, month, day;
    splitDateNumber(dateNumber, year, month, day);
    return QDate(year, month, day); // invalid for month 13, day 0, year 0 ...
}

qint32 DateToDateNumber(const QDate& date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return 0;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QString FormatDateNumber(qint32 dateNumber, const QString& pattern, const QLocale& locale)
{
    if (dateNumber == 0)
        return QStringLiteral("N/A");
    const QDate date = DateNumberToDate(dateNumber);
    if (!date.isValid())
        return QString::number(dateNumber);
    if (pattern.isEmpty())
        return date.toString(Qt::ISODate);
    return locale.toString(date, pattern);
}

QString FormatLocaleDate(qint32 dateNumber)
{
    if (dateNumber == 0)
        return QStringLiteral("N/A");
    return FormatDateNumber(dateNumber, LocaleShortDatePattern());
}

QString DateSeparatorOf(const QString& pattern)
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

QString LocaleShortDatePattern()
{
    QString pattern = QLocale().dateFormat(QLocale::ShortFormat);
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

QString LocaleDateSeparator()
{
    return DateSeparatorOf(LocaleShortDatePattern());
}

QDate ParseLocaleDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale locale;
    QDate d = locale.toDate(t, LocaleShortDatePattern());
    if (!d.isValid())
        d = locale.toDate(t, QLocale::ShortFormat);
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// Dates as the MetaStock store hands them out: yyyymmdd in a 32-bit integer, 0 for "no date".

// The user's short-date text for a date number: "N/A" for 0. A number that is no calendar date
// (month 13, day 0, negative) comes back as its plain digits, so it is never mistaken for a date.
QString formatLocaleDate(qint32 dateNumber);

// The same with an explicit pattern (QLocale date-format letters) rendered in `locale`.
QString formatDateNumber(qint32 dateNumber, const QString& pattern,
                         const QLocale& locale = QLocale());

// The separator between the first two fields of the user's short-date pattern ("/", ".", "-",
// ". "), or "" when the pattern has no separator.
QString localeDateSeparator();

// The user's short-date pattern with a four-digit year: a two-digit year could not be read back
// to the right century, and windows read these texts back as dates.
QString localeShortDatePattern();

// Separator of an arbitrary pattern, as LocaleDateSeparator does for the user's one.
QString dateSeparatorOf(const QString& pattern);

// Reads a date typed or shown in the user's short-date form: day, month and year in the locale's
// order, with or without leading zeros, any separator, the month also by its name, the year in
// 4 digits or in 2 (then the one of the 100 years around today, 79 back to 20 ahead). Also
// accepts yyyy-MM-dd. Returns an invalid QDate when the text is not exactly one date.
QDate parseLocaleDate(const QString& text);
QDate parseLocaleDate(const QString& text, const QLocale& locale);

// Date number <-> QDate. DateNumberToDate gives an invalid QDate for 0 or a non-date.
QDate dateNumberToDate(qint32 dateNumber);
qint32 dateToDateNumber(const QDate& date);

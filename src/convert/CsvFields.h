// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <string_view>

struct CsvColumns;

// Byte-level pieces of reading CSV price files. Each accepts only the plain forms it can read
// exactly as the general (QString/QLocale) readers do and says false otherwise, so callers fall
// back to those for anything unusual and no file reads differently for being read fast.
namespace csv {

// Without ASCII blanks around it.
std::string_view trimmed(std::string_view s);
// Trimmed, one pair of surrounding double quotes removed and trimmed again.
std::string_view unquoted(std::string_view s);
// True when every byte is ASCII.
bool isAscii(std::string_view s);

// [-]digits[.digits] (or [,digits] when `decimalComma`) as a double, correctly rounded.
bool plainNumber(std::string_view s, double& out, bool decimalComma = false);

// yyyy-mm-dd with two-digit month and day, a valid date: its yyyymmdd number, else 0.
qint32 isoDate(std::string_view s);

// What each column of a line is, for plainRow.
struct RowShape
{
    enum Role : std::uint8_t
    {
        Skip,  // not read
        Date,  // yyyy-mm-dd or yyyymmdd
        Time,  // empty or zero: a daily row
        Value, // a plain number, into values[slot]
    };
    static constexpr int MaxColumns = 32;
    Role role[MaxColumns] = {};
    std::uint8_t slot[MaxColumns] = {};
    int minFields = 0, maxFields = 0; // maxFields 0: no line is read
};

// The shape of the rows of a file with these columns (a header's, or by position when its count
// is 0): values in the order open, high, low, close, volume, open interest. A file with a ticker
// or period column gets no shape; its lines are read the general way.
RowShape rowShape(const CsvColumns& columns);

// One line read in one pass when every field read is in its plain form: the date as isoDate or
// a valid yyyymmdd, numbers as plainNumber reads them, nothing around them (a final CR aside).
// Gives the number of fields, or 0 for a line of any other form (a blank, a quote, a sign, an
// exponent, a field count the shape does not take, a date or value a data file cannot hold...),
// which the caller reads the general way; that reads the lines taken here the same.
int plainRow(std::string_view line, const RowShape& shape, qint32& date, double* values);

} // namespace csv

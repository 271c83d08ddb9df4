#pragma once

#include <QtGlobal>

#include <string_view>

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

} // namespace csv

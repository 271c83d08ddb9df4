// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExportFormat.h"

#include <QString>
#include <QStringList>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

// A conversion that stopped; what() is the text a user reads (the file and what is wrong).
class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }
    QString description() const { return m_description; }

private:
    QString m_description;
};

// A value as the CSV export prints it: '-' or a blank, the magnitude in plain decimal notation
// (at most 15 significant digits, no grouping, no trailing zeros, the user's decimal separator,
// "0" before the separator below 1), then a blank.
QString printedNumber(double value);

// The shortest decimal text that reads back as `a` (what std::to_chars gives, without exponent),
// written at `p`, for 0.001 <= a < 2^24: prices and volumes. Returns the end of the text, or
// nullptr outside that range or for a value that needs more than eight decimals.
char* shortFloatDigits(char* p, float a);

// The shortest text that reads back as `v` in plain decimal notation, never in exponent form
// ("100000", not "1e+05"), with "0" for both zeros: what counts (volumes) print as.
char* plainText(char* p, float v);

// A value as the store holds it, printed as printedNumber prints the double the reader makes of
// it (its shortest decimal text is that double's), with `decimalPoint`, at `p`.
char* printStored(char* p, float value, const QByteArray& decimalPoint);

// Exactly what std::to_chars(p, ..., v) writes (the shortest text, fixed notation unless the
// exponent form is shorter), with "0" for both zeros; faster for prices and volumes.
char* shortestText(char* p, float v);

// The texts a print function has made, kept by what they are the text of (a value's bits, a
// date number): a security's prices come back again and again (a close is often the next open)
// and the securities of a folder share their days, so most texts are copied rather than worked
// out. `print(p, key)` writes the text at p and returns its end; a key must always give the same
// text. Texts over 19 bytes are not kept.
class KeptTexts
{
public:
    template <class Print> char* put(char* p, std::uint32_t key, Print print)
    {
        Slot& slot = m_slots[(key * 0x9E3779B1u) >> (32 - Bits)];
        if (slot.key == key && slot.size) {
            std::memcpy(p, slot.text, sizeof slot.text); // callers have room for any text
            return p + slot.size;
        }
        char* const end = print(p, key);
        if (std::size_t(end - p) <= sizeof slot.text) {
            slot.key = key;
            slot.size = std::uint8_t(end - p);
            std::memcpy(slot.text, p, slot.size);
        }
        return end;
    }
    template <class Print> char* put(char* p, float v, Print print)
    {
        return put(p, std::bit_cast<std::uint32_t>(v), [&](char* at, std::uint32_t bits) {
            return print(at, std::bit_cast<float>(bits));
        });
    }

private:
    struct Slot
    {
        std::uint32_t key = 0;
        std::uint8_t size = 0; // 0: empty
        char text[19];
    };
    static constexpr int Bits = 11;
    std::vector<Slot> m_slots = std::vector<Slot>(std::size_t(1) << Bits);
};

// The export file's name part for a security: the first 10 characters of its name, '.', the
// symbol, ".csv". Characters that cannot stand in a file name (/ \ : * ? " < > | and NUL) become
// '_', so no name can reach outside the destination folder; a leading '.' too, so no file is
// hidden.
QString csvFileName(const QString& name, const QString& symbol);

// What a conversion reports while it runs.
struct ExportProgress
{
    std::function<void(int done, int total)> progress; // after each security (file)
    std::function<bool()> cancelled;                   // asked between securities: true stops
};

// The outcome of a whole-folder conversion.
struct ConvertSummary
{
    int done = 0;        // files written (export) or imported
    int total = 0;       // securities (files) found
    int incomplete = 0;  // of `done`, written from a damaged data file: the rows it still holds
    QStringList skipped; // one line per entry left out: the file and why
    // What the source folder's index files could not soundly hold, then the damaged data files
    // of the securities written incomplete.
    QStringList damaged;
    bool cancelled = false;

    // "3 files written" / "3 files written (1 incomplete), 1 skipped" (the verb as given).
    QString counts(const QString& verb) const;
};

// Writes one file per security of `source` into `destination`, in `format` (see ExportFormat).
// Workers read and print a few securities ahead; the files take their names strictly in folder
// order, each through a SafeSave, so a failure stops the export with every file before it
// written and none after it.
// A security whose data cannot be read is skipped and named in the summary; one whose data
// file is damaged is written with the rows it holds, named and counted incomplete; the rest goes
// on.
// Throws ConvertError when the folder cannot be listed or a file cannot be written; the files
// written so far stay complete. Cancelling stops between files. Texts an export that was killed
// left in `destination` under passing names (.tarnwick-export-*.tmp) are removed first.
ConvertSummary exportFolder(const QString& source, const QString& destination,
                            const ExportFormat& format, const ExportProgress& progress = {});

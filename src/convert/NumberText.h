// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each field of the index files MASTER, EMASTER and XMASTER lies: byte offsets within a
// record (record 0 of each file is its header), and the sizes of the text fields. Integers are
// little-endian; a field without a size is one byte, or as wide as the value it holds.

#include <cstddef>
#include <cstdint>

namespace ms {

inline constexpr std::size_t MaxSymbolLength = 14;
inline constexpr std::size_t MaxShortNameLength = 16;
inline constexpr std::size_t MaxLongNameLength = 45;

struct MasterHeader
{
    static constexpr std::size_t Count = 0; // u8; some writers' tools read it as u16
    static constexpr std::size_t CountHigh = 1;
    static constexpr std::size_t HighestFileNumber = 2; // u16
};

struct MasterRecord
{
    static constexpr std::size_t Size = 53;
    static constexpr std::size_t FileNumber = 0;
    static constexpr std::size_t FileType = 1;     // u16, 101
    static constexpr std::size_t RecordLength = 3; // 4 x fields, often wrong in the wild
    static constexpr std::size_t FieldCount = 4;
    static constexpr std::size_t Name = 7;
    static constexpr std::size_t NameSize = MaxShortNameLength; // space-padded
    static constexpr std::size_t FirstDate = 25;                // MBF
    static constexpr std::size_t LastDate = 29;                 // MBF
    static constexpr std::size_t Periodicity = 33;
    static constexpr std::size_t Interval = 34; // u16, minutes
    static constexpr std::size_t Symbol = 36;
    static constexpr std::size_t SymbolSize = MaxSymbolLength; // space-padded
    static constexpr std::size_t Pad = 50;                     // space
    static constexpr std::size_t Autorun = 51;                 // space or '*'
};

// The file type MASTER gives every data file.
inline constexpr std::uint16_t MasterFileType = 101;

struct EmasterHeader
{
    static constexpr std::size_t Count = 0; // read as MASTER's
    static constexpr std::size_t CountHigh = 1;
    static constexpr std::size_t HighestFileNumber = 2; // u16
};

struct EmasterRecord
{
    static constexpr std::size_t Size = 192;
    static constexpr std::size_t Signature = 0; // "66" or two NULs
    static constexpr std::size_t SignatureSize = 2;
    static constexpr std::size_t FileNumber = 2;
    static constexpr std::size_t FieldCount = 6;
    static constexpr std::size_t Bitset = 7;
    static constexpr std::size_t Autorun = 9; // space or '*'
    static constexpr std::size_t Symbol = 11;
    static constexpr std::size_t SymbolSize = MaxSymbolLength; // NUL-padded
    static constexpr std::size_t ShortName = 32;
    static constexpr std::size_t ShortNameSize = MaxShortNameLength; // NUL-padded
    static constexpr std::size_t Periodicity = 60;
    static constexpr std::size_t Interval = 62;         // u16, minutes
    static constexpr std::size_t FirstDate = 64;        // IEEE
    static constexpr std::size_t LastDate = 72;         // IEEE
    static constexpr std::size_t FirstDateNumber = 126; // u32 yyyymmdd, or 19000101
    static constexpr std::size_t LongName = 139;
    static constexpr std::size_t LongNameSize = MaxLongNameLength + 1; // NUL-terminated
};

// The placeholder some writers leave in EMASTER's yyyymmdd first date.
inline constexpr std::uint32_t EmasterPlaceholderDate = 19000101;

struct XmasterHeader
{
    static constexpr std::size_t Magic = 0;
    static constexpr std::size_t MagicSize = 4;
    static constexpr std::size_t Count = 10;          // u16
    static constexpr std::size_t CountAgain = 14;     // u16, the same number
    static constexpr std::size_t NextFileNumber = 18; // u16, the highest + 1
};

// The signature an XMASTER file starts with.
inline constexpr std::uint8_t XmasterMagic[XmasterHeader::MagicSize] = {0x5D, 0xFE, 0x58, 0x4D};

struct XmasterRecord
{
    static constexpr std::size_t Size = 150;
    static constexpr std::size_t Marker = 0; // 0x01
    static constexpr std::size_t Symbol = 1;
    static constexpr std::size_t SymbolSize = MaxSymbolLength + 1; // NUL-terminated
    static constexpr std::size_t Name = 16;
    static constexpr std::size_t NameSize = MaxLongNameLength + 1; // NUL-terminated
    static constexpr std::size_t Periodicity = 62;
    static constexpr std::size_t Interval = 63;   // u16, minutes
    static constexpr std::size_t FileNumber = 65; // u16
    static constexpr std::size_t Bitset = 70;
    static constexpr std::size_t FolderDate = 80;      // u32, the same in every record
    static constexpr std::size_t FirstDateAgain = 104; // u32 yyyymmdd, usually the first date
    static constexpr std::size_t FirstDate = 108;      // u32 yyyymmdd
    static constexpr std::size_t LastDate = 116;       // u32 yyyymmdd
};

// The record marker of an XMASTER record in use.
inline constexpr std::uint8_t XmasterRecordMarker = 0x01;

inline constexpr std::size_t MasterRecordSize = MasterRecord::Size;
inline constexpr std::size_t EmasterRecordSize = EmasterRecord::Size;
inline constexpr std::size_t XmasterRecordSize = XmasterRecord::Size;

} // namespace ms

// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the store as the files of a folder, then lists, reads and writes it.
// Input layout: byte 0 says which files exist (bit per file), then per present file a 16-bit
// little-endian length and that many bytes; the last present file takes whatever is left.
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const FileNames[] = {"MASTER", "EMASTER", "XMASTER", "F1.DAT", "F2.DAT", "F256.MWD"};

const fs::path& folder()
{
    // Under $TMPDIR, so a run can put the folder on a RAM disk: every save flushes its files,
    // which on a real disk takes longer than the store's own work.
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-fuzz-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        if (!made)
            std::abort();
        return fs::path(made);
    }();
    return dir;
}

void readEverything(const std::string& dir)
{
    ms::MetaStockReader reader;
    reader.OpenDirectory(dir);
    while (reader.MoreSecurities() > 0) {
        reader.NextSecurity();
        (void)reader.SecurityName();
        (void)reader.SecuritySymbol();
        (void)reader.SecurityPeriodicity();
        try {
            ms::MetaStockReader records;
            records.OpenDirectory(dir);
            records.OpenSecurityByFileName(reader.SecurityFileName());
            while (records.MoreRecords() > 0) {
                records.NextRecord();
                (void)records.RecordDate();
                (void)records.RecordClose();
                (void)records.RecordVolume();
            }
        } catch (const ms::StoreError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const fs::path& dir = folder();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        fs::remove(entry.path(), ec);

    const std::uint8_t present = data[0];
    std::size_t pos = 1;
    int last = -1;
    for (int i = 0; i < 6; ++i)
        if (present & (1u << i))
            last = i;
    for (int i = 0; i < 6; ++i) {
        if (!(present & (1u << i)))
            continue;
        std::size_t length = size - pos;
        if (i != last) {
            if (pos + 2 > size)
                break;
            length = std::min<std::size_t>(data[pos] | (data[pos + 1] << 8), size - pos - 2);
            pos += 2;
        }
        std::ofstream(dir / FileNames[i], std::ios::binary)
            .write(reinterpret_cast<const char*>(data + pos), std::streamsize(length));
        pos += length;
    }

    try {
        readEverything(dir.string());
    } catch (const ms::StoreError&) {
    }
    try {
        ms::MetaStockWriter writer;
        writer.OpenFolder(dir.string());
        ms::MetaStockReader reader;
        reader.OpenDirectory(dir.string());
        if (reader.MoreSecurities() > 0) {
            reader.NextSecurity();
            writer.OpenSecurityBySymbol(reader.SecuritySymbol());
            writer.AddRecord(20240105, 0, 1, 2, 0.5, 1.5, 1000, 0);
            writer.DeleteRecordRange("19000101", "20000101");
            writer.SaveSecurity();
        }
        writer.CreateSecurity("FUZZ", "Fuzz", 1);
        writer.CloseFolder();
        readEverything(dir.string()); // what we wrote must read back
    } catch (const ms::StoreError&) {
    }
    return 0;
}

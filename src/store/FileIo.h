// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ms {

using Bytes = std::vector<std::uint8_t>;

// Reads at most `maxBytes` of a file. Throws StoreError when it cannot be opened or read.
Bytes readFile(const std::filesystem::path& path, std::size_t maxBytes);
// The same into `into`, reusing its memory.
void readFile(const std::filesystem::path& path, std::size_t maxBytes, Bytes& into);

// One file to replace: its final path and its new content.
struct FileWrite
{
    std::filesystem::path path;
    Bytes content;
};

// Replaces independent files without leaving a half-written one: each is written to a
// temporary file in the same folder, flushed and renamed over the old file, in the order given.
// Not all-or-nothing across files: changes to a folder go through FolderJournal. If a step
// fails, the temporary files are removed and StoreError is thrown.
void replaceFiles(const std::vector<FileWrite>& writes);

// Test hook: when set, called before each write with the file's path and the bytes about to be
// written; returning false makes that write fail part way with ENOSPC (a full disk).
using WriteFaultHook = bool (*)(const std::filesystem::path& path, std::size_t size);
void setWriteFaultHook(WriteFaultHook hook);

// The entries of a folder, by upper-case name -> name as on disk. Throws StoreError when the
// folder cannot be listed.
struct FolderListing
{
    std::vector<std::pair<std::string, std::string>> names; // sorted by upper-case name

    // Name as on disk for a case-insensitive match, or "" when absent.
    std::string find(const std::string& name) const;
    // A file created since the folder was listed.
    void add(const std::string& name);
};
FolderListing listFolder(const std::filesystem::path& dir);

std::string upper(std::string s);

} // namespace ms

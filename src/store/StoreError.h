// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace ms {

// A failure of the MetaStock store; what() names the file or security and what is wrong.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace ms

namespace ms {

// Another writer holds the folder.
class FolderBusyError : public StoreError
{
public:
    using StoreError::StoreError;
};

// The folder's index files could not be read soundly; the folder is not written until repaired.
class FolderDamagedError : public StoreError
{
public:
    using StoreError::StoreError;
};

// One security's data file could not be read soundly; that security is not written until
// repaired, the folder's others are.
class SecurityDamagedError : public StoreError
{
public:
    using StoreError::StoreError;
};

} // namespace ms

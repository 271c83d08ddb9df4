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

// The folder could not be read soundly; it is not written until repaired.
class FolderDamagedError : public StoreError
{
public:
    using StoreError::StoreError;
};

} // namespace ms

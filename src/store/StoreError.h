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

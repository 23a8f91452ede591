#pragma once

#include <stdexcept>

namespace dizerivuz {

// Why a bitmap could not be read.
class TBitmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace dizerivuz

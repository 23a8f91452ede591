#pragma once

#include <cstddef>

namespace dizerivuz {

// Fresh memory is faulted in a page at a time as it is first written; asking the kernel to map
// a whole block at once costs the same zeroing without a trap per page. Leaves what is there as
// it is; does nothing for a block of a few pages, or where the kernel cannot.
void Populate(const void *data, std::size_t bytes);

} // namespace dizerivuz

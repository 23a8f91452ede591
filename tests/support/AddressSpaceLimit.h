#pragma once

#include <gtest/gtest.h>

// AddressSanitizer's shadow memory alone is terabytes of address space: under it no test can set
// an address-space limit the program could live in.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WITHOUT_ADDRESS_SPACE_LIMITS()                                                        \
    GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer"
#else
#define SKIP_WITHOUT_ADDRESS_SPACE_LIMITS() static_cast<void>(0)
#endif

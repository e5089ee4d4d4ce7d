/*
 * Compares HexDigitValue with a table lookup for all 256 character codes.
 */
#include "platform/HexDigit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qelwin;

TEST(HexDigit, EveryCharacterHasItsValueOrNone)
{
    const char lower[] = "0123456789abcdef";
    const char upper[] = "0123456789ABCDEF";
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // strchr also finds the terminating NUL, which would give code 0 the value 16, so it is
        // kept out.
        const char* inLower = c != '\0' ? std::strchr(lower, c) : nullptr;
        const char* inUpper = c != '\0' ? std::strchr(upper, c) : nullptr;
        const int expected = inLower ? static_cast<int>(inLower - lower) : inUpper ? static_cast<int>(inUpper - upper) : -1;
        EXPECT_EQ(HexDigitValue(c), expected) << "character " << code;
    }
}

/*
 * Produces the digit order for the keypad, drawing random bytes from OpenSSL for a Fisher-Yates
 * shuffle.
 */
#include "KeypadOrder.h"

#include <openssl/rand.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace QelCardDialogs::Implementation {

namespace {

// A uniform draw from 0..bound-1 (bound <= 256) by rejection sampling.
int UniformBelow(int bound)
{
    // For bound 10 the limit is 250: bytes 250 to 255 are redrawn, as they would favour the
    // results 0 to 5.
    const int limit = 256 - 256 % bound;
    for (;;) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            throw std::runtime_error("No random numbers for the keypad");
        if (byte < limit)
            return byte % bound;
    }
}

} // namespace

std::array<int, 10> KeypadOrder(bool shuffle)
{
    std::array<int, 10> digits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    if (shuffle)
        for (int i = 1; i < 10; ++i)
            std::swap(digits[i], digits[UniformBelow(i + 1)]);
    return digits;
}

} // namespace QelCardDialogs::Implementation

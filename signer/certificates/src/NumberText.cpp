/*
 * Converts 32-bit numbers to decimal text and back; text with no leading number reads as 0, and
 * values out of range clamp to the int limits.
 */
#include "signer/certificates/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

std::string NumToStr(int32_t number) { return std::to_string(number); }

int StrToNum(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

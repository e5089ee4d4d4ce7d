/*
 * Writes bytes as lower-case hexadecimal, with an optional separator between groups.
 */
#include "common/HexString.h"

namespace QelCrypt2Lib {

std::string ToHexString(const unsigned char* bytes, size_t count, size_t group, const char* separator)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string result;
    if (!bytes)
        return result;
    result.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // Never leads or trails: 01 ab ff with group 2 and ":" gives "01ab:ff". A zero group is
        // excluded before the division.
        if (separator && group > 0 && i > 0 && i % group == 0)
            result += separator;
        result += kDigits[bytes[i] >> 4];
        result += kDigits[bytes[i] & 0x0F];
    }
    return result;
}

} // namespace QelCrypt2Lib

// Bytes as hexadecimal text, shared by the crypto and time-stamp libraries.
#pragma once

#include <cstddef>
#include <string>

namespace QelCrypt2Lib {

// Two lower-case hexadecimal digits per byte; with a separator, it is put
// before every byte whose index is a non-zero multiple of the group size.
std::string ToHexString(const unsigned char* bytes, size_t count, size_t group, const char* separator);

} // namespace QelCrypt2Lib

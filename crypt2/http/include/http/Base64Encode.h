// Base64 text of the HTTP library.
#pragma once

#include <cstddef>
#include <string>

namespace QelHttpClientLib {

// Line mode 0: one line; 1: "\r\n" after every 76 characters; other: "\n".
// Returns the length written into `out`. QelHttpClientException 102 for null
// or empty input, 105 when encoding fails.
size_t Base64Encode(const unsigned char* in, size_t length, std::string& out, int lineMode);

} // namespace QelHttpClientLib

// Base64 conversions and the current time in the library's unit.
#pragma once

#include "crypt2/CryptTypes.h"

#include <cstddef>
#include <string>

namespace QelCrypt2Lib {

// Appends the decoded bytes to out and returns their number.
int Base64Decode(const char* in, ByteArray& out);

// Line mode 0: one line; 1: "\r\n" after every 76 characters; other: "\n".
// Appends the text to out and returns its length.
int Base64Encode(const ByteArray& in, std::string& out, int lineMode);
int Base64Encode(const unsigned char* in, size_t len, std::string& out, int lineMode);

CryptTime GetCurrentTime();

} // namespace QelCrypt2Lib

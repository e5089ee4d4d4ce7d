// Base64 conversions and the current time in the library's unit.
#pragma once

#include "crypt2/CryptTypes.h"

#include <cstddef>
#include <string>

namespace QelCrypt2Lib {

// Appends the decoded bytes to out and returns their number. White space and
// line breaks may stand anywhere; any other character outside the alphabet,
// text after the padding or a short last group is 111 (nothing appended).
int Base64Decode(const char* in, ByteArray& out);

// Line mode 0: one line; 1: "\r\n" after every 76 characters; other: "\n".
// Appends the text to out and returns its length.
int Base64Encode(const ByteArray& in, std::string& out, int lineMode);
int Base64Encode(const unsigned char* in, size_t len, std::string& out, int lineMode);

CryptTime GetCurrentTime();

} // namespace QelCrypt2Lib

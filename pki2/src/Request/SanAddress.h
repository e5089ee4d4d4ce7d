// The iPAddress value of a request's alternative name from its text: four
// dotted decimal parts give 4 bytes, eight hexadecimal groups (one "::" for
// the zero groups left out, a dotted IPv4 tail for the last two) give 16.
#pragma once

#include <common/QelContainers.h>

#include <string>

namespace QelPKI2Lib {

// False for anything else: a part out of range (above 255, a group above
// FFFF) is refused, never cut to its low bits.
bool ParseSanAddress(const std::string& text, qelstd::QelArray<unsigned char>& address);

} // namespace QelPKI2Lib

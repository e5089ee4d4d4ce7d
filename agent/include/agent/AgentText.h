// The agent's Base64 coding of messages and error texts.
#pragma once

#include <string>

namespace QelREVOduroruVodu {

// RFC 4648 standard alphabet, "=" padding, no line breaks.
std::string EncodeBase64(const std::string& bytes);
// Reads up to the first "=" or character outside the alphabet and ignores
// the rest; a final group of one character gives nothing.
std::string DecodeBase64(const std::string& text);

} // namespace QelREVOduroruVodu

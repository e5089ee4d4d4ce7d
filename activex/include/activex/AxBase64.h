// Base64 of the page protocol (RFC 4648 alphabet, padded).
#pragma once

#include <string>

namespace qelax {

std::string AxBase64Encode(const std::string& bytes);
// Reads up to the first "=" or the first character outside the alphabet and
// ignores the rest; a final group of two or three characters gives one or
// two bytes, a single final character nothing.
std::string AxBase64Decode(const std::string& text);

} // namespace qelax

#pragma once

// A small DER writer: each element is built from its already encoded
// children.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelwin {

using DerBytes = std::basic_string<uint8_t>;

DerBytes DerElementOf(uint8_t tag, const DerBytes& content);
DerBytes DerElementOf(uint8_t tag, const void* content, size_t length);

} // namespace qelwin

// Base64 of content data and of the properties file. Decoding takes the
// text with or without PEM armour and line breaks; encoding writes standard
// base64 without line breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QelPennonExt {

// Appends the decoded bytes to `out`; their number. Null text: exception
// 100 "in = NULL"; invalid text: 104.
size_t Base64Decode(const char* text, std::vector<uint8_t>& out);
// The bytes of text that must hold some: text that decodes to none (empty,
// or armour with nothing inside) is invalid too, 104.
std::vector<uint8_t> Base64DecodeSome(const char* text);
// Appends the text to `out`; its length. Null bytes: 100 "in = NULL";
// no bytes: 100 "len = 0".
size_t Base64Encode(const uint8_t* bytes, size_t length, std::string& out);

} // namespace QelPennonExt

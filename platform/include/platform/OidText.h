// Object identifiers between their DER content octets and dotted text
// (ITU-T X.690, 8.19).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelwin {

// Arcs of any size are converted both ways (a 2.25 UUID arc has 128 bits);
// an OID of more than 1,024 content octets, or 3,072 characters of text,
// is refused, as converting one arc costs the square of its length.

// The arcs of the content octets joined by `separator`. The first
// subidentifier v gives the arcs 0 and v below 40, 1 and v - 40 below 80,
// else 2 and v - 80; every arc is written whole, whatever its size.
// False (text unchanged) for no octets, a subidentifier that does not end
// (top bit set on the last octet) or one that starts with the padding
// octet 0x80.
bool OidContentToText(const uint8_t* content, size_t length, const std::string& separator, std::string& text);

// The content octets of a dotted OID text ("1.2.840.113549"): at least two
// arcs, the first 0, 1 or 2, the second below 40 unless the first is 2,
// decimal digits without leading zeros. False (bytes unchanged) otherwise.
bool OidTextToContent(const std::string& text, std::vector<uint8_t>& content);

} // namespace qelwin

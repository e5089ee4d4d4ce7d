// The names a Windows smart-card key storage provider gives the keys of a
// card that the authority's minidriver serves: its key containers' names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelwin {

struct MinidriverKeyName {
    std::wstring name;             // the container's name
    std::vector<uint8_t> modulus;  // its RSA key's modulus, most significant byte first
    std::vector<uint8_t> exponent; // and its public exponent
    uint32_t keySpec = 0;          // AT_KEYEXCHANGE, or AT_SIGNATURE for a signature key alone
};

// The containers with an RSA key of the card in the reader, as the
// authority's minidriver names them, when this process holds the minidriver
// (it is never loaded here); empty when it is not loaded or serves no card
// in that reader.
std::vector<MinidriverKeyName> MinidriverKeyNames(const std::wstring& reader);

} // namespace qelwin

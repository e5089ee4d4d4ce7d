// Key identifiers shared by a certificate and its key pair: SHA-1 of the
// DER RSAPublicKey, or of the uncompressed EC point.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Pkcs11 {

// Empty when the key has no modulus or exponent.
std::vector<uint8_t> GetRSAKeyIdentifier(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent,
                                         uint32_t exponentLength);
// Over 0x04 and the point X||Y (a point that already starts with 0x04 and
// has odd length is taken as it is).
std::vector<uint8_t> GetECCKeyIdentifier(const uint8_t* point, uint32_t pointLength);

} // namespace Pkcs11
} // namespace Tarnel

// The pieces every decoder of our CryptoAPI stand-in builds with: element
// checks that fail with the Windows ASN.1 codes, blobs, OID texts and
// algorithm identifiers laid out in a DecodeArena.
#pragma once

#include <cstdint>
#include <string>

#include "DecodeArena.h"
#include "DerReader.h"

namespace qelwin {

// A failure with its Windows code, thrown inside a decoder only and turned
// into the last error by the public call.
struct DecodeError {
    uint32_t code;
};

[[noreturn]] void FailDecode(uint32_t code);

// The one element spanning the bytes, with that tag.
DerElement Whole(const uint8_t* data, size_t length, uint8_t tag);
// The reader's next element, with that tag.
DerElement Take(DerReader& reader, uint8_t tag);
// The blob at `blob` gets a copy of the bytes followed by `zeros` zero bytes.
void SetBlob(DecodeArena& arena, size_t blob, const void* data, size_t size, size_t zeros = 0);
// The dotted text of an OBJECT IDENTIFIER element; its offset.
size_t OidText(DecodeArena& arena, const DerElement& oid);
// CRYPT_ALGORITHM_IDENTIFIER at `at` from an AlgorithmIdentifier element.
void DecodeAlgorithmAt(DecodeArena& arena, size_t at, const DerElement& algorithm);
// INTEGER content bytes, least significant first (as CryptoAPI keeps serials).
std::string Reversed(const uint8_t* data, size_t length);

} // namespace qelwin

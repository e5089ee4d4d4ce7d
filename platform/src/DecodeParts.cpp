/*
 * Shared steps for decoders that read DER and lay the result out in a DecodeArena. Malformed input
 * leaves through FailDecode as a DecodeError exception, so the helpers return only usable values
 * and a decoder needs no checks between steps.
 */
#include "DecodeParts.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "platform/CryptoApiTypes.h"
#include "platform/OidText.h"

namespace qelwin {

void FailDecode(uint32_t code) { throw DecodeError{code}; }

DerElement Whole(const uint8_t* data, size_t length, uint8_t tag) {
    DerElement element;
    // Fewer than two bytes cannot hold a tag and a length, so that counts as data ending early,
    // not as corrupt.
    if (!ReadWholeElement(data, length, element))
        FailDecode(length < 2 ? CRYPT_E_ASN1_EOD : CRYPT_E_ASN1_CORRUPT);
    if (element.tag != tag)
        FailDecode(CRYPT_E_ASN1_BADTAG);
    return element;
}

DerElement Take(DerReader& reader, uint8_t tag) {
    DerElement element;
    if (reader.AtEnd())
        FailDecode(CRYPT_E_ASN1_EOD);
    if (!reader.Next(element))
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    if (element.tag != tag)
        FailDecode(CRYPT_E_ASN1_BADTAG);
    return element;
}

void SetBlob(DecodeArena& arena, size_t blob, const void* data, size_t size, size_t zeros) {
    // cbData counts the data alone, not the zeros after it. With neither, pbData stays untouched,
    // which is null in a freshly placed structure.
    arena.Set<DWORD>(blob + offsetof(CRYPTOAPI_BLOB, cbData), static_cast<DWORD>(size));
    if (size == 0 && zeros == 0)
        return;
    const size_t copy = arena.Copy(data, size);
    arena.Reserve(zeros); // the zeros right after the copy
    arena.Point(blob + offsetof(CRYPTOAPI_BLOB, pbData), copy);
}

size_t OidText(DecodeArena& arena, const DerElement& oid) {
    std::string text;
    // The text must stand for these very octets, written back the same.
    std::vector<uint8_t> again;
    // An arc padded with a leading 80 octet would write back shorter, so it is refused.
    if (!OidContentToText(oid.content, oid.contentLength, ".", text) || !OidTextToContent(text, again) ||
        again.size() != oid.contentLength || !std::equal(again.begin(), again.end(), oid.content))
        FailDecode(CRYPT_E_ASN1_CORRUPT);
    return arena.CopyText(text);
}


void DecodeAlgorithmAt(DecodeArena& arena, size_t at, const DerElement& algorithm) {
    DerReader fields(algorithm.content, algorithm.contentLength);
    const DerElement oid = Take(fields, 0x06);
    arena.Point(at + offsetof(CRYPT_ALGORITHM_IDENTIFIER, pszObjId), OidText(arena, oid));
    DerElement parameters;
    // Parameters are optional and kept as a whole element, tag and length included.
    if (fields.Next(parameters))
        SetBlob(arena, at + offsetof(CRYPT_ALGORITHM_IDENTIFIER, Parameters), parameters.start,
                parameters.totalLength);
    // Catches both an unreadable second element and anything after the parameters.
    if (!fields.AtEnd())
        FailDecode(CRYPT_E_ASN1_CORRUPT);
}


// Turns big-endian bytes into little-endian ones: 01 F4 becomes F4 01. Zero bytes are kept.
std::string Reversed(const uint8_t* data, size_t length) {
    return std::string(std::make_reverse_iterator(reinterpret_cast<const char*>(data) + length),
                       std::make_reverse_iterator(reinterpret_cast<const char*>(data)));
}

} // namespace qelwin

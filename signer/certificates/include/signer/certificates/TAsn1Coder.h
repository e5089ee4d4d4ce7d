// Object identifiers of certificates and messages as dotted text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAsn1Coder {
public:
    virtual ~TAsn1Coder() = default;

    // The arcs of an OBJECT IDENTIFIER's content octets joined by
    // `separator` (an arc above 2147483647 is written as 2147483647); empty
    // for malformed octets.
    std::string OIDContentToText(const std::vector<uint8_t>& content, const std::string& separator) const;
    // A whole DER OBJECT IDENTIFIER (at least 2 bytes, tag 0x06) as dotted
    // text; false, `text` unchanged, for anything else or malformed octets.
    bool DecodeOID(const std::vector<uint8_t>& encoded, std::string& text) const;
    // DecodeOID of the first element of a DER SEQUENCE; false for an empty
    // sequence or one that does not decode.
    bool DecodeFirstOID(const std::vector<uint8_t>& encoded, std::string& text) const;
};

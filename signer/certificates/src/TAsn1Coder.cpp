/*
 * Turns DER object identifiers into dotted text. DecodeFirstOID takes the first element of a
 * SEQUENCE and hands its bytes to DecodeOID, which gets at the content octets through the platform
 * decoder and formats them. Both set `text` only when they succeed.
 */
#include "signer/certificates/TAsn1Coder.h"

#include "platform/CryptoApiDecode.h"
#include "platform/OidText.h"

namespace {

// The no-copy flag of the design is moot here: the stand-in always copies.
std::vector<uint64_t> Decoded(qelwin::LPCSTR type, const std::vector<uint8_t>& bytes) {
    // The decoder takes a 32-bit length, so longer input gives the empty result of a failed decode
    // instead of a cut length.
    if (bytes.size() > UINT32_MAX)
        return {};
    return qelwin::CryptDecodeObjectToBuffer(type, bytes.data(), static_cast<qelwin::DWORD>(bytes.size()));
}

} // namespace

std::string TAsn1Coder::OIDContentToText(const std::vector<uint8_t>& content, const std::string& separator) const {
    std::string text;
    qelwin::OidContentToText(content.data(), content.size(), separator, text);
    return text;
}

bool TAsn1Coder::DecodeOID(const std::vector<uint8_t>& encoded, std::string& text) const {
    if (encoded.size() < 2 || encoded[0] != 0x06)
        return false;
    // The content octets come out of an OCTET STRING decode of the same
    // bytes under the OCTET STRING tag.
    std::vector<uint8_t> asOctets = encoded;
    // Both types share the tag-length-value layout, so changing the tag is enough: 06 03 55 04 03
    // becomes 04 03 55 04 03, whose content 55 04 03 reads as 2.5.4.3.
    asOctets[0] = 0x04;
    const std::vector<uint64_t> decoded = Decoded(qelwin::X509_OCTET_STRING, asOctets);
    if (decoded.empty())
        return false;
    // The blob only points at its bytes, so `decoded` has to live until `content` is copied.
    const auto* blob = reinterpret_cast<const qelwin::CRYPT_DATA_BLOB*>(decoded.data());
    const std::vector<uint8_t> content(blob->pbData, blob->pbData + blob->cbData);
    std::string dotted;
    if (!qelwin::OidContentToText(content.data(), content.size(), ".", dotted))
        return false;
    text = dotted;
    return true;
}

bool TAsn1Coder::DecodeFirstOID(const std::vector<uint8_t>& encoded, std::string& text) const {
    const std::vector<uint64_t> decoded = Decoded(qelwin::X509_SEQUENCE_OF_ANY, encoded);
    if (decoded.empty())
        return false;
    const auto* sequence = reinterpret_cast<const qelwin::CRYPT_SEQUENCE_OF_ANY*>(decoded.data());
    if (sequence->cValue == 0)
        return false;
    const qelwin::CRYPT_DER_BLOB& first = sequence->rgValue[0];
    return DecodeOID(std::vector<uint8_t>(first.pbData, first.pbData + first.cbData), text);
}

#include "signer/certificates/TAsn1Coder.h"

#include "platform/CryptoApiDecode.h"
#include "platform/OidText.h"

namespace {

// A decoded structure in a buffer aligned for its pointers; empty when the
// bytes do not decode.
std::vector<uint64_t> Decoded(qelwin::LPCSTR type, const std::vector<uint8_t>& bytes) {
    qelwin::DWORD size = 0;
    const auto length = static_cast<qelwin::DWORD>(bytes.size());
    if (bytes.size() > UINT32_MAX ||
        !qelwin::CryptDecodeObject(qelwin::X509_ASN_ENCODING, type, bytes.data(), length,
                                   qelwin::CRYPT_DECODE_NOCOPY_FLAG, nullptr, &size))
        return {};
    std::vector<uint64_t> out((size + 7) / 8);
    if (!qelwin::CryptDecodeObject(qelwin::X509_ASN_ENCODING, type, bytes.data(), length,
                                   qelwin::CRYPT_DECODE_NOCOPY_FLAG, out.data(), &size))
        return {};
    return out;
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
    asOctets[0] = 0x04;
    const std::vector<uint64_t> decoded = Decoded(qelwin::X509_OCTET_STRING, asOctets);
    if (decoded.empty())
        return false;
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

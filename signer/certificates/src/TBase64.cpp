/*
 * Wraps Base64Transform for both directions and adds or strips PEM marker lines. Decoding and
 * encoding run the transform twice, first without an output buffer to learn the size and then into
 * a buffer of that size. When either pass fails, the caller's output stays as it was.
 */
#include "signer/certificates/TBase64.h"

#include "signer/Base64Transform.h"
#include "signer/TUtil.h"

bool TBase64::Decode(const std::string& text, std::vector<uint8_t>& bytes) const {
    return Decode(text.data(), text.size(), bytes);
}

bool TBase64::Decode(const char* text, size_t length, std::vector<uint8_t>& bytes) const {
    // Empty text is a failure here, while Encode turns zero bytes at a non-null pointer into an
    // empty text.
    if (text == nullptr || length == 0 || length > UINT32_MAX)
        return false;
    const auto* input = reinterpret_cast<const uint8_t*>(text);
    uint32_t size = 0;
    Base64Transform(kBase64Decode, input, static_cast<uint32_t>(length), nullptr, &size);
    if (size == 0)
        return false;
    std::vector<uint8_t> out(size);
    if (Base64Transform(kBase64Decode, input, static_cast<uint32_t>(length), out.data(), &size) == nullptr)
        return false;
    // The second pass gets `size` by address too; cutting the buffer to it keeps unused tail bytes
    // out of the result.
    out.resize(size);
    bytes.swap(out);
    return true;
}

bool TBase64::Encode(const std::vector<uint8_t>& bytes, std::string& text) const {
    return Encode(bytes, text, kBase64Encode | kBase64LfOnly);
}

bool TBase64::Encode(const uint8_t* bytes, size_t length, std::string& text) const {
    return Encode(bytes, length, text, kBase64Encode | kBase64LfOnly);
}

bool TBase64::Encode(const std::vector<uint8_t>& bytes, std::string& text, uint32_t flags) const {
    // An empty sequence has no buffer to encode.
    return !bytes.empty() && Encode(bytes.data(), bytes.size(), text, flags);
}

bool TBase64::Encode(const uint8_t* bytes, size_t length, std::string& text, uint32_t flags) const {
    if (bytes == nullptr || length > UINT32_MAX)
        return false;
    if (length == 0) {
        text.clear();
        return true;
    }
    uint32_t size = 0;
    Base64Transform(flags, bytes, static_cast<uint32_t>(length), nullptr, &size);
    if (size == 0)
        return false;
    std::vector<uint8_t> out(size);
    if (Base64Transform(flags, bytes, static_cast<uint32_t>(length), out.data(), &size) == nullptr)
        return false;
    // The text ends at the first zero byte, not at `size`, so this relies on the transform
    // terminating its output.
    text.assign(reinterpret_cast<const char*>(out.data()));
    return true;
}

std::string TBase64::CertificatePEM(const std::string& base64) {
    // `base64` has to end with its own line break, because the END line follows it directly.
    return "-----BEGIN CERTIFICATE-----\n" + base64 + "-----END CERTIFICATE-----\n";
}

std::string TBase64::PKCS7PEM(const std::string& base64) {
    return "-----BEGIN PKCS7-----\n" + base64 + "-----END PKCS7-----\n";
}

std::string TBase64::StripCertificatePEM(const std::string& text) {
    // Works on a copy. Several certificates in one text come out as their base64 run together;
    // spaces and other markers stay.
    std::string out = text;
    TUtil::RemoveAll(out, "-----BEGIN CERTIFICATE-----");
    TUtil::RemoveAll(out, "-----END CERTIFICATE-----");
    TUtil::RemoveAll(out, "\n");
    TUtil::RemoveAll(out, "\r");
    return out;
}

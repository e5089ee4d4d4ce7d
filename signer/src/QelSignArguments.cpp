/*
 * Normalises the certificate and serial number arguments of the signing calls: certificates arrive
 * as DER or text and are told apart by IsDer, then brought to the one form wanted. The certificate
 * functions return 0 or an error code, 4 for encoding and 5 for decoding.
 */
#include "signer/QelSignArguments.h"

#include <cstring>

#include "signer/certificates/TBase64.h"

namespace QelSignArguments {

// Matches a SEQUENCE (0x30) whose length takes two bytes (0x82), that is 256 to 65535 bytes of
// content in DER; other data is handled as text.
bool IsDer(const uint8_t* data, size_t length) {
    return data != nullptr && length >= 3 && data[0] == 0x30 && data[1] == 0x82;
}

uint32_t CertificateText(const uint8_t* data, size_t length, std::string& text) {
    if (IsDer(data, length)) {
        std::string encoded;
        if (!TBase64().Encode(data, length, encoded))
            return 4;
        text = std::move(encoded);
        return 0;
    }
    // Text ends at its first zero byte or, without one, at length.
    const void* end = data != nullptr ? std::memchr(data, 0, length) : nullptr;
    const size_t used = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data) : length;
    text.assign(reinterpret_cast<const char*>(data), data != nullptr ? used : 0);
    return 0;
}

uint32_t IssuerCertificate(const uint8_t* data, int32_t length, std::vector<uint8_t>& der) {
    der.clear();
    // A missing issuer is no error: the result is 0 with der empty, so callers must check for
    // that.
    if (data == nullptr || length <= 0)
        return 0;
    const size_t size = static_cast<size_t>(length);
    if (IsDer(data, size)) {
        der.assign(data, data + size);
        return 0;
    }
    std::vector<uint8_t> decoded;
    if (!TBase64().Decode(reinterpret_cast<const char*>(data), size, decoded) || decoded.empty())
        return 5;
    der = std::move(decoded);
    return 0;
}

// Reads from the right: 0x1A:2B gives 11 + 32 + 2560 + 4096 = 6699, the colon being skipped
// without moving the scale. After eight digits the scale wraps to 0, so only the low 32 bits
// count, and FFFFFFFF gives -1.
int32_t SerialField(const std::string& hex) {
    uint32_t value = 0;
    uint32_t scale = 1;
    for (size_t i = hex.size(); i > 0; --i) {
        const char c = hex[i - 1];
        if (c == 'x' || c == 'X')
            break;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            continue;
        value += digit * scale;
        scale *= 16;
    }
    return static_cast<int32_t>(value);
}

} // namespace QelSignArguments

// Base64 of the signing engine over its codec (signer/Base64Transform.h),
// and the PEM armour of certificates and PKCS#7 messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBase64 {
public:
    virtual ~TBase64() = default;

    // Skips characters outside the alphabet and a leading armour line;
    // false for an empty or undecodable text (`bytes` unchanged).
    bool Decode(const std::string& text, std::vector<uint8_t>& bytes) const;
    bool Decode(const char* text, size_t length, std::vector<uint8_t>& bytes) const;

    // Lines of 72 characters, each ended by LF, the last one too. No bytes
    // give an empty text; false (`text` unchanged) when the codec fails or
    // an empty byte sequence has no buffer at all.
    bool Encode(const std::vector<uint8_t>& bytes, std::string& text) const;
    bool Encode(const uint8_t* bytes, size_t length, std::string& text) const;
    // The same with the codec's flags (0x21: lines ended by CR LF).
    bool Encode(const std::vector<uint8_t>& bytes, std::string& text, uint32_t flags) const;
    bool Encode(const uint8_t* bytes, size_t length, std::string& text, uint32_t flags) const;

    static std::string CertificatePEM(const std::string& base64);
    static std::string PKCS7PEM(const std::string& base64);
    // Without the certificate armour lines, LFs and CRs.
    static std::string StripCertificatePEM(const std::string& text);
};

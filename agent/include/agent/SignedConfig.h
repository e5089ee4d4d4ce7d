// A signed file "QELSIG1": magic (7 bytes), signer name (20), key ID (40
// upper-case hexadecimal characters), signature length (32 bits, little
// endian), the RSA PKCS#1 v1.5 signature over SHA-256 of the payload (most
// significant byte first), then the payload.
//
// The signer's constants are REG_SZ values of the agent's machine key, read
// only from a machine file that root alone writes: "ProductKeyId",
// "DevelopmentKeyId" and "ProductPublicKey" (Base64 of the RSA
// PUBLICKEYBLOB). There are no built-in values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/AgentLog.h"

namespace QelREVOduroruVodu {

constexpr size_t kSignedHeaderBytes = 71;
constexpr size_t kKeyIdBytes = 40;

// The configured key IDs; empty when not set.
std::string ProductKeyId();
std::string DevelopmentKeyId();

class SignedConfig {
public:
    SignedConfig();
    ~SignedConfig();
    SignedConfig(const SignedConfig&) = delete;
    SignedConfig& operator=(const SignedConfig&) = delete;

    // 0; 1 when the file is shorter than its header or signature or its
    // magic is wrong; 2 when a buffer cannot be had.
    int ParseFile(const std::vector<unsigned char>& file);
    // 0 when the product key signed the payload; else 2 to 10: 3 another
    // key ID, 4 no usable public key, 6 no provider, 7 key not imported,
    // 8 or 9 no digest, 10 a signature that does not match.
    int VerifySignature() const;

    char magic[7];
    char signerName[20];
    char keyId[kKeyIdBytes];
    uint32_t signatureLength = 0;
    std::vector<unsigned char> signature; // least significant byte first
    uint32_t dataLength = 0;
    std::vector<unsigned char> data;

private:
    LogChannel m_log;
};

} // namespace QelREVOduroruVodu

// The QELSIG1 signed file: "QELSIG1", a 20-byte signer name, the signer's
// key id as 40 upper-case hex digits, a 32-bit little-endian signature
// length L, an RSA PKCS#1 v1.5 SHA-256 signature of L bytes, and the
// payload to the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Tarnel {
namespace Core {

// A signer a reader trusts: the name as it stands in the 20-byte field, the
// upper-case hex SHA-1 of its PKCS#1 RSAPublicKey DER, and that DER.
struct QelSig1Signer {
    std::string name;
    std::string keyId;
    std::string publicKeyDer;

    // An entry for `name` (padded with blanks to 20 bytes) and a public key
    // given as base64 PKCS#1 DER; nullopt when the key does not decode.
    static std::optional<QelSig1Signer> FromBase64(const std::string& name, const std::string& publicKeyBase64);
};

class QelSig1File {
public:
    static constexpr size_t kNameLength = 20;
    static constexpr size_t kKeyIdLength = 40;
    static constexpr size_t kHeaderLength = 7 + kNameLength + kKeyIdLength + 4;
    // Files larger than this are not read.
    static constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

    enum class Check { Ok, Malformed, BadSignature };

    struct Parts {
        std::string magic;
        std::string name;
        std::string keyId;
        std::string signature;
        std::string payload;
    };

    // Splits a file; nullopt when it is shorter than its fields.
    static std::optional<Parts> Split(const std::string& bytes);

    // Checks magic, name and key id against `signer`, then the signature.
    // On Ok, `payload` receives the signed bytes.
    static Check Verify(const std::string& bytes, const QelSig1Signer& signer, std::string& payload);

    // The complete file for `signer`, signed with `privateKeyDer` (PKCS#1
    // RSAPrivateKey DER); nullopt when signing fails.
    static std::optional<std::string> Sign(const std::string& payload, const QelSig1Signer& signer,
                                           const std::string& privateKeyDer);

    static std::string KeyIdOf(const std::string& publicKeyDer);
    static std::string PadName(const std::string& name);
};

} // namespace Core
} // namespace Tarnel

/*
 * Checks a signed package in the order magic, signature length, file size, signature, and returns
 * at the first failure. The overload without a key reads it from the settings on each call and
 * passes it on. The payload is cut out, hashed with Hash and compared through RSASignature under
 * the loaded RSAKey.
 */
#include "workers/CmfVerifier.h"

#include "workers/Hash.h"
#include "workers/RSAKey.h"
#include "workers/RSASignature.h"

#include "cardmanager/Settings.h"
#include "core/SignedPackages.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kMagic[] = "QELCMF";
constexpr int kMagicLength = 6;
// Six bytes of magic plus the four-byte signature length.
constexpr int kHeaderLength = 10;

uint32_t littleEndian32(const char* bytes)
{
    // Unsigned bytes prevent sign extension: 80 00 00 00 must read as 128.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// 64 bytes would be a 512-bit key, which signs nothing we trust.
bool acceptedSignatureLength(uint32_t length) { return length == 128 || length == 256; }

} // namespace

std::string cmfVerificationKeyPem()
{
    const QString base64 = Settings().value(QStringLiteral("Minidriver/QelCmfVerificationKey")).toString().trimmed();
    return Tarnel::Core::PublicKeyPemFromBase64(base64.toStdString());
}

int VerifyCmf(CmfData& data) { return VerifyCmf(data, cmfVerificationKeyPem()); }

int VerifyCmf(CmfData& data, const std::string& publicKeyPem)
{
    const QByteArray& file = data.file;
    if (file.size() < kMagicLength || std::memcmp(file.constData(), kMagic, kMagicLength) != 0)
        return CmfBadMagic;
    if (file.size() < kHeaderLength)
        return CmfBadSignatureLength;
    const uint32_t signatureLength = littleEndian32(file.constData() + kMagicLength);
    if (!acceptedSignatureLength(signatureLength))
        return CmfBadSignatureLength;
    // The accepted lengths keep this sum small, so it cannot overflow: the payload starts at 138
    // or 266.
    const int payloadOffset = kHeaderLength + static_cast<int>(signatureLength);
    if (file.size() < payloadOffset)
        return CmfBadSignatureLength;

    // Filled before the signature is checked, so callers may use it only after CmfValid.
    data.payload = file.mid(payloadOffset);
    Hash digest(Hash::SHA1);
    digest.Update(data.payload);
    digest.Finish();
    RSAKey key;
    key.LoadPEM(publicKeyPem);
    const RSASignature signature(file.constData() + kHeaderLength, signatureLength);
    return signature.Verify(digest, key) == 1 ? CmfValid : CmfBadSignature;
}

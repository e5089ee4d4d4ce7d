#include "core/QelSig1File.h"

#include <cstdlib>
#include <memory>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "common/QelHelpers.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr char kMagic[] = "QELSIG1";

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Pkey RsaPublicKey(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return Pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
}

Pkey RsaPrivateKey(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return Pkey(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
}

} // namespace

std::string QelSig1File::PadName(const std::string& name)
{
    std::string padded = name.substr(0, kNameLength);
    padded.resize(kNameLength, ' ');
    return padded;
}

std::string QelSig1File::KeyIdOf(const std::string& publicKeyDer)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(publicKeyDer.data()), publicKeyDer.size(), digest);
    static const char hex[] = "0123456789ABCDEF";
    std::string id;
    for (unsigned char b : digest) {
        id.push_back(hex[b >> 4]);
        id.push_back(hex[b & 15]);
    }
    return id;
}

std::optional<QelSig1Signer> QelSig1Signer::FromBase64(const std::string& name, const std::string& publicKeyBase64)
{
    size_t length = 0;
    unsigned char* der = qel_base64_decode(publicKeyBase64.c_str(), &length);
    if (!der)
        return std::nullopt;
    std::string bytes(reinterpret_cast<char*>(der), length);
    std::free(der);
    if (!RsaPublicKey(bytes))
        return std::nullopt;
    return QelSig1Signer{QelSig1File::PadName(name), QelSig1File::KeyIdOf(bytes), bytes};
}

std::optional<QelSig1File::Parts> QelSig1File::Split(const std::string& bytes)
{
    if (bytes.size() < kHeaderLength || bytes.size() > kMaxFileSize)
        return std::nullopt;
    Parts parts;
    parts.magic = bytes.substr(0, 7);
    parts.name = bytes.substr(7, kNameLength);
    parts.keyId = bytes.substr(7 + kNameLength, kKeyIdLength);
    const unsigned char* l = reinterpret_cast<const unsigned char*>(bytes.data()) + kHeaderLength - 4;
    const uint64_t signatureLength = static_cast<uint64_t>(l[0]) | static_cast<uint64_t>(l[1]) << 8 |
                                     static_cast<uint64_t>(l[2]) << 16 | static_cast<uint64_t>(l[3]) << 24;
    if (signatureLength > bytes.size() - kHeaderLength)
        return std::nullopt;
    parts.signature = bytes.substr(kHeaderLength, static_cast<size_t>(signatureLength));
    parts.payload = bytes.substr(kHeaderLength + static_cast<size_t>(signatureLength));
    return parts;
}

QelSig1File::Check QelSig1File::Verify(const std::string& bytes, const QelSig1Signer& signer, std::string& payload)
{
    const auto parts = Split(bytes);
    if (!parts || parts->magic != kMagic || parts->name != signer.name || parts->keyId != signer.keyId)
        return Check::Malformed;
    Pkey key = RsaPublicKey(signer.publicKeyDer);
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return Check::BadSignature;
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(parts->signature.data()),
                                    parts->signature.size(),
                                    reinterpret_cast<const unsigned char*>(parts->payload.data()),
                                    parts->payload.size());
    if (ok != 1)
        return Check::BadSignature;
    payload = parts->payload;
    return Check::Ok;
}

std::optional<std::string> QelSig1File::Sign(const std::string& payload, const QelSig1Signer& signer,
                                             const std::string& privateKeyDer)
{
    Pkey key = RsaPrivateKey(privateKeyDer);
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return std::nullopt;
    size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(payload.data());
    if (EVP_DigestSign(ctx.get(), nullptr, &length, data, payload.size()) != 1)
        return std::nullopt;
    std::string signature(length, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(&signature[0]), &length, data, payload.size()) != 1)
        return std::nullopt;
    signature.resize(length);
    std::string file = kMagic;
    file += PadName(signer.name);
    file += signer.keyId;
    const uint32_t l = static_cast<uint32_t>(signature.size());
    file.push_back(static_cast<char>(l & 0xFF));
    file.push_back(static_cast<char>((l >> 8) & 0xFF));
    file.push_back(static_cast<char>((l >> 16) & 0xFF));
    file.push_back(static_cast<char>((l >> 24) & 0xFF));
    file += signature;
    file += payload;
    return file;
}

} // namespace Core
} // namespace Tarnel

#include "core/RsaPublicKey.h"

#include <cstring>
#include <new>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "keys/OpenSslPtr.h"
#include "common/QelX509Ext.h"
#include "common/CoreResult.h"
#include "core/CardPublicKey.h"
#include "core/Hash.h"
#include "platform/RsaPublicKeyFromParts.h"

namespace Tarnel {
namespace Core {

namespace {

constexpr size_t kMaxPartLength = 512;

Ossl::Pkey BuildKey(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent)
{
    if (modulus.empty() || exponent.empty())
        return nullptr;
    return Ossl::Pkey(qelwin::RsaPublicKeyFromParts(modulus.data(), modulus.size(), exponent.data(), exponent.size()));
}

std::vector<uint8_t> BnBytes(const BIGNUM* bn)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    return bytes;
}

// Opens `signature` under PKCS#1 v1.5 type 1 padding and compares the
// content with `expected`.
int OpenAndCompare(EVP_PKEY* key, const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                   uint32_t signatureLength)
{
    const int keySize = EVP_PKEY_get_size(key);
    if (keySize <= 0 || signatureLength != static_cast<uint32_t>(keySize))
        return ERR_OPERATION_FAILED;
    Ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return ERR_OPERATION_FAILED;
    std::vector<uint8_t> opened(static_cast<size_t>(keySize));
    size_t openedLength = opened.size();
    const int ok = EVP_PKEY_verify_recover(ctx.get(), opened.data(), &openedLength, signature, signatureLength);
    ERR_clear_error();
    if (ok != 1 || openedLength != expectedLength || std::memcmp(opened.data(), expected, expectedLength) != 0)
        return ERR_SIGNATURE_INVALID;
    return OK;
}

} // namespace

RsaPublicKey::RsaPublicKey() : AsymPublicKey(TypeRsaPublic) {}

RsaPublicKey::~RsaPublicKey() = default;

int RsaPublicKey::SetKey(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent, uint32_t exponentLength)
{
    if (modulus == nullptr || modulusLength == 0 || exponent == nullptr || exponentLength == 0)
        return ERR_INVALID_PARAMETER;
    try {
        modulus_.assign(modulus, modulus + modulusLength);
        exponent_.assign(exponent, exponent + exponentLength);
    } catch (const std::bad_alloc&) {
        modulus_.clear();
        exponent_.clear();
        return ERR_NO_MEMORY;
    }
    MarkLoaded();
    return OK;
}

int RsaPublicKey::LoadFromPem(const char* text)
{
    if (text == nullptr)
        return ERR_INVALID_PARAMETER;
    Ossl::Bio bio(BIO_new_mem_buf(text, -1));
    Ossl::Pkey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        return ERR_INVALID_PARAMETER;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n) != 1
        || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e) != 1) {
        BN_free(n);
        BN_free(e);
        return ERR_INVALID_PARAMETER;
    }
    Ossl::Bn modulusBn(n);
    Ossl::Bn exponentBn(e);
    if (static_cast<size_t>(BN_num_bytes(n)) > kMaxPartLength || static_cast<size_t>(BN_num_bytes(e)) > kMaxPartLength)
        return ERR_BUFFER_TOO_SMALL;
    const std::vector<uint8_t> modulus = BnBytes(n);
    const std::vector<uint8_t> exponent = BnBytes(e);
    return SetKey(modulus.data(), static_cast<uint32_t>(modulus.size()), exponent.data(),
                  static_cast<uint32_t>(exponent.size()));
}

int RsaPublicKey::Encrypt(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength, int padding)
{
    if (outputLength == nullptr)
        return ERR_INVALID_PARAMETER;
    Ossl::Pkey key = BuildKey(modulus_, exponent_);
    if (!key)
        return ERR_OPERATION_FAILED;
    const uint32_t keySize = static_cast<uint32_t>(EVP_PKEY_get_size(key.get()));
    if (output == nullptr) {
        *outputLength = keySize;
        return OK;
    }
    if (data == nullptr)
        return ERR_INVALID_PARAMETER;
    if (*outputLength < keySize)
        return ERR_BUFFER_TOO_SMALL;
    if (padding != PaddingPkcs1 && padding != PaddingPssOrOaep)
        return ERR_INVALID_PARAMETER;

    Ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    bool ready = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1;
    if (ready && padding == PaddingPkcs1)
        ready = EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1;
    if (ready && padding == PaddingPssOrOaep)
        ready = EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) == 1
                && EVP_PKEY_CTX_set_rsa_oaep_md_name(ctx.get(), "SHA256", nullptr) == 1
                && EVP_PKEY_CTX_set_rsa_mgf1_md_name(ctx.get(), "SHA256", nullptr) == 1;
    size_t written = *outputLength;
    if (!ready || EVP_PKEY_encrypt(ctx.get(), output, &written, data, length) != 1) {
        ERR_clear_error();
        return ERR_OPERATION_FAILED;
    }
    *outputLength = static_cast<uint32_t>(written);
    return OK;
}

int RsaPublicKey::VerifyRaw(const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                            uint32_t signatureLength)
{
    if (expected == nullptr || expectedLength == 0 || signature == nullptr || signatureLength == 0)
        return ERR_INVALID_PARAMETER;
    Ossl::Pkey key = BuildKey(modulus_, exponent_);
    if (!key)
        return ERR_OPERATION_FAILED;
    return OpenAndCompare(key.get(), expected, expectedLength, signature, signatureLength);
}

int RsaPublicKey::Verify(Hash* hash, const uint8_t* signature, uint32_t signatureLength, int padding)
{
    if (hash == nullptr || signature == nullptr || signatureLength == 0)
        return ERR_INVALID_PARAMETER;
    if (padding != PaddingPkcs1 && padding != PaddingPssOrOaep)
        return ERR_INVALID_PARAMETER;
    Ossl::Pkey key = BuildKey(modulus_, exponent_);
    if (!key)
        return ERR_OPERATION_FAILED;

    // PKCS#1 v1.5: the opened block must be the hash's DigestInfo (for the
    // SSL 3.0 hash, its bare 36 bytes), as RSA_verify checks it.
    if (padding == PaddingPkcs1)
        return OpenAndCompare(key.get(), hash->GetDigestInfo(), hash->GetDigestInfoLength(), signature, signatureLength);

    const int keySize = EVP_PKEY_get_size(key.get());
    const char* digestName = Hash::OpenSslNameOf(hash->GetAlgorithm());
    Ossl::Md md = digestName != nullptr ? Ossl::Md(QEL_EVP_MD_fetch(digestName)) : Ossl::Md();
    if (!md || signatureLength > static_cast<uint32_t>(keySize))
        return ERR_OPERATION_FAILED;
    Ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), md.get()) != 1
        || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md.get()) != 1
        || EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_DIGEST) != 1) {
        ERR_clear_error();
        return ERR_OPERATION_FAILED;
    }
    const int ok = EVP_PKEY_verify(ctx.get(), signature, signatureLength, hash->GetValue(), hash->GetLength());
    ERR_clear_error();
    return ok == 1 ? OK : ERR_SIGNATURE_INVALID;
}

int RsaPublicKey::LoadFromCardPublicKey(const CardPublicKey* key)
{
    const auto* rsa = dynamic_cast<const CardPublicKeyRSA*>(key);
    if (rsa == nullptr)
        return ERR_INVALID_PARAMETER;
    return SetKey(rsa->GetModulus(), rsa->GetModulusLength(), rsa->GetExponent(), rsa->GetExponentLength());
}

} // namespace Core
} // namespace Tarnel

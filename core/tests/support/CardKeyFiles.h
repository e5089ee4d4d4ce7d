// Test support: a public key exported from a card as a PEM file for the
// openssl command line, and a card's raw ECDSA signature (r || s) as DER.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/CardPublicKey.h"

namespace TestSupport {

using Tarnel::Core::CardPublicKey;
using Tarnel::Core::CardPublicKeyECC;
using Tarnel::Core::CardPublicKeyRSA;

// The exported public key of a record as a PEM file.
inline bool WritePublicPem(const CardPublicKey* key, const std::string& path)
{
    // Returning here comes before the first OpenSSL allocation, so there is nothing to free yet.
    if (key == nullptr)
        return false;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    // Both stay null for an EC key; BN_free accepts null, so one cleanup path serves both key
    // types.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    // Declared outside the branch because the builder keeps only a pointer to these bytes until
    // OSSL_PARAM_BLD_to_param copies them.
    std::vector<uint8_t> point;
    const char* type = "RSA";
    // The kind decides an unchecked cast: whatever is not RSA is read as an ECC key.
    if (key->GetKind() == CardPublicKey::KindRsa) {
        const auto* rsa = static_cast<const CardPublicKeyRSA*>(key);
        n = BN_bin2bn(rsa->GetModulus(), static_cast<int>(rsa->GetModulusLength()), nullptr);
        e = BN_bin2bn(rsa->GetExponent(), static_cast<int>(rsa->GetExponentLength()), nullptr);
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
    } else {
        const auto* ec = static_cast<const CardPublicKeyECC*>(key);
        type = "EC";
        // 0x04 marks an uncompressed point, X then Y. With 96 bytes of coordinates from a P-384
        // key the encoded point is 97 bytes long.
        point.push_back(0x04);
        point.insert(point.end(), ec->GetPoint(), ec->GetPoint() + ec->GetPointLength());
        OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "secp384r1", 0);
        OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* pkey = nullptr;
    bool ok = ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1 &&
              EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
    if (ok) {
        BIO* out = BIO_new_file(path.c_str(), "w");
        // Writes a SubjectPublicKeyInfo block, the form the openssl command line reads as a public
        // key.
        ok = out != nullptr && PEM_write_bio_PUBKEY(out, pkey) == 1;
        BIO_free(out);
    }
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(n);
    BN_free(e);
    return ok;
}

// r || s as a DER ECDSA-Sig-Value.
inline std::vector<uint8_t> EcdsaDer(const std::vector<uint8_t>& raw)
{
    // A 96-byte signature splits into 48 bytes of r and 48 of s.
    const int half = static_cast<int>(raw.size() / 2);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // set0 hands both numbers over to sig, so ECDSA_SIG_free releases them and they must not be
    // freed separately.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), half, nullptr), BN_bin2bn(raw.data() + half, half, nullptr));
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer itself, hence the OPENSSL_free below.
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    std::vector<uint8_t> out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return out;
}

} // namespace TestSupport

/*
 * Keeps an elliptic curve public key as a curve identifier plus point bytes and builds an OpenSSL
 * key from them for each operation. SetKey, directly or through LoadFromCardPublicKey, must come
 * first, because the operations fail without a curve and point. Encrypt performs a key agreement
 * rather than encrypting data, and the two verify methods check ECDSA signatures given as r || s.
 * The curve table translates between card codes and OpenSSL identifiers.
 */
#include "core/EccPublicKey.h"

#include <new>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include "keys/OpenSslPtr.h"
#include "common/CoreResult.h"
#include "core/CardPublicKey.h"
#include "core/Hash.h"

namespace Tarnel {
namespace Core {

namespace {

// The curves that have a card code; 384 bits make coordinates of 48 bytes. SetKey also accepts
// curves outside this table.
const EccCurve kCurves[] = {
    {1, NID_secp384r1, 48},
};

// Bytes of one coordinate on the curve: the degree in whole bytes.
uint32_t FieldSize(int nid)
{
    // Zero means that OpenSSL does not know the curve; BuildKey relies on this to reject it.
    EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
    if (group == nullptr) {
        ERR_clear_error();
        return 0;
    }
    const uint32_t size = (static_cast<uint32_t>(EC_GROUP_get_degree(group)) + 7) / 8;
    EC_GROUP_free(group);
    return size;
}

// A key of the curve from the public point (X || Y, or already encoded) or
// from a private value.
Ossl::Pkey BuildKey(int nid, const std::vector<uint8_t>& point, const uint8_t* privateValue, uint32_t privateLength)
{
    // Without a private value the point is used and the result is a public key; with one the point
    // is ignored.
    const char* groupName = OBJ_nid2sn(nid);
    const uint32_t fieldSize = FieldSize(nid);
    if (groupName == nullptr || fieldSize == 0)
        return nullptr;
    Ossl::ParamBld builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0) != 1)
        return nullptr;
    std::vector<uint8_t> encoded;
    // The builder keeps only references to pushed numbers and octets until OSSL_PARAM_BLD_to_param
    // runs, so this number and the encoded point are declared outside the branches to live that
    // long.
    Ossl::Bn privateBn;
    int selection = EVP_PKEY_PUBLIC_KEY;
    if (privateValue != nullptr) {
        privateBn.reset(BN_bin2bn(privateValue, static_cast<int>(privateLength), nullptr));
        if (!privateBn || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, privateBn.get()) != 1)
            return nullptr;
        selection = EVP_PKEY_KEYPAIR;
    } else {
        if (point.empty())
            return nullptr;
        // Exactly two coordinates means a bare X || Y, which needs the uncompressed marker in
        // front: 96 bytes become 97 on a 384-bit curve. Other lengths are passed on as already
        // encoded.
        if (point.size() == 2 * fieldSize)
            encoded.push_back(POINT_CONVERSION_UNCOMPRESSED);
        encoded.insert(encoded.end(), point.begin(), point.end());
        if (OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size()) != 1)
            return nullptr;
    }
    Ossl::Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    Ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    return Ossl::Pkey(key);
}

} // namespace

// Returns a pointer into the static table, so the caller must not free it.
const EccCurve* FindCurveByCode(uint8_t cardCode)
{
    for (const EccCurve& curve : kCurves)
        if (curve.cardCode == cardCode)
            return &curve;
    return nullptr;
}

EccPublicKey::EccPublicKey() : AsymPublicKey(TypeEccPublic), curveNid_(0) {}

EccPublicKey::~EccPublicKey() = default;

// Only stores the values. Whether the curve exists and the point fits it shows later, when
// BuildKey returns null and the operation reports a failure.
int EccPublicKey::SetKey(int curveNid, const uint8_t* point, uint32_t pointLength)
{
    if (point == nullptr || pointLength == 0)
        return ERR_INVALID_PARAMETER;
    try {
        point_.assign(point, point + pointLength);
    } catch (const std::bad_alloc&) {
        point_.clear();
        return ERR_NO_MEMORY;
    }
    curveNid_ = curveNid;
    // Comes last, so that a failed copy does not mark the key as loaded.
    MarkLoaded();
    return OK;
}

// Returns false for a curve without a card code and leaves the output untouched. The pointer may
// be null when only the answer matters.
bool EccPublicKey::GetCardCurveCode(uint8_t* cardCode) const
{
    for (const EccCurve& curve : kCurves) {
        if (curve.nid == curveNid_) {
            if (cardCode != nullptr)
                *cardCode = curve.cardCode;
            return true;
        }
    }
    return false;
}

// Derives the ECDH shared secret: data is the caller's private value and the stored point is the
// peer. With a null output only the size is reported, such as 48 for a 384-bit curve; otherwise
// outputLength must hold the buffer size on entry and receives the bytes written.
int EccPublicKey::Encrypt(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* outputLength, int padding)
{
    if (padding != PaddingEcc || outputLength == nullptr)
        return ERR_INVALID_PARAMETER;
    // Built before the size query, so an unusable key is reported there too.
    Ossl::Pkey peer = BuildKey(curveNid_, point_, nullptr, 0);
    if (!peer)
        return ERR_OPERATION_FAILED;
    const uint32_t fieldSize = FieldSize(curveNid_);
    if (output == nullptr) {
        *outputLength = fieldSize;
        return OK;
    }
    if (data == nullptr || length == 0)
        return ERR_INVALID_PARAMETER;
    if (*outputLength < fieldSize)
        return ERR_BUFFER_TOO_SMALL;

    // The private value is placed on the peer's curve, as both sides of the agreement must share
    // one.
    Ossl::Pkey own = BuildKey(curveNid_, {}, data, length);
    if (!own)
        return ERR_OPERATION_FAILED;
    Ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    size_t written = *outputLength;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1
        || EVP_PKEY_derive(ctx.get(), output, &written) != 1) {
        ERR_clear_error();
        return ERR_OPERATION_FAILED;
    }
    *outputLength = static_cast<uint32_t>(written);
    return OK;
}

// Takes the hash value itself, not a DigestInfo, and a signature made of r and s in equal halves.
int EccPublicKey::VerifyRaw(const uint8_t* expected, uint32_t expectedLength, const uint8_t* signature,
                            uint32_t signatureLength)
{
    if (expected == nullptr || expectedLength == 0 || signature == nullptr || signatureLength == 0)
        return ERR_INVALID_PARAMETER;
    Ossl::Pkey key = BuildKey(curveNid_, point_, nullptr, 0);
    if (!key)
        return ERR_OPERATION_FAILED;
    if (signatureLength % 2 != 0)
        return ERR_SIGNATURE_INVALID;

    // A signature of 96 bytes gives two numbers of 48 bytes each.
    const int half = static_cast<int>(signatureLength / 2);
    Ossl::EcdsaSig sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(signature, half, nullptr);
    BIGNUM* s = BN_bin2bn(signature + half, half, nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds, so on every failure they are still
    // freed here. Freeing null is harmless.
    if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return ERR_OPERATION_FAILED;
    }
    unsigned char* der = nullptr;
    // OpenSSL verifies the DER form, so r || s is re-encoded; the allocated result is freed after
    // the check.
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0)
        return ERR_OPERATION_FAILED;
    Ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    int ok = -1;
    if (ctx && EVP_PKEY_verify_init(ctx.get()) == 1)
        ok = EVP_PKEY_verify(ctx.get(), der, static_cast<size_t>(derLength), expected, expectedLength);
    OPENSSL_free(der);
    ERR_clear_error();
    if (ok == 1)
        return OK;
    // Once a context exists, errors during verification are reported like a wrong signature.
    return ctx ? ERR_SIGNATURE_INVALID : ERR_OPERATION_FAILED;
}

int EccPublicKey::Verify(Hash* hash, const uint8_t* signature, uint32_t signatureLength, int padding)
{
    if (padding != PaddingEcc)
        return ERR_INVALID_PARAMETER;
    if (hash == nullptr || signature == nullptr || signatureLength == 0)
        return ERR_INVALID_PARAMETER;
    // Finishes a hash that is still open, so later updates to it are ignored. Throws if the hash
    // has no value.
    const uint8_t* value = hash->GetValue();
    return VerifyRaw(value, hash->GetLength(), signature, signatureLength);
}

int EccPublicKey::LoadFromCardPublicKey(const CardPublicKey* key)
{
    // The cast yields null both for a null key and for a key of another kind, such as RSA.
    const auto* ecc = dynamic_cast<const CardPublicKeyECC*>(key);
    if (ecc == nullptr)
        return ERR_INVALID_PARAMETER;
    const EccCurve* curve = FindCurveByCode(ecc->GetCurveType());
    if (curve == nullptr)
        return ERR_INVALID_PARAMETER;
    return SetKey(curve->nid, ecc->GetPoint(), ecc->GetPointLength());
}

} // namespace Core
} // namespace Tarnel

/*
 * Hashes data and makes or checks RSA signatures over the result, behind CryptoAPI handles. A
 * HashObject carries the running OpenSSL digest, its value and a flag that tells whether hashing
 * has ended. Data can be added until the value is read, signed, verified or set directly; from
 * then on the stored value is used and more data is refused. Signatures cross this interface least
 * significant byte first, while OpenSSL works the other way round, so software signing and
 * verification reverse them.
 */
#include "platform/CryptoApiHash.h"

#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

#include "CryptoApiCardCsp.h"
#include "CryptoApiObjects.h"
#include "platform/CertContext.h"
#include "platform/LastError.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// Ends the hashing once; the value stays.
bool Finish(HashObject& hash) {
    // Reading, signing and verifying may follow one another on one hash, but OpenSSL allows the
    // final step only once. The flag is also set by CryptSetHashParam, and the digest context is
    // then left alone.
    if (hash.finished)
        return true;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(hash.context.get(), digest, &length) != 1)
        return false;
    hash.value.assign(digest, digest + length);
    hash.finished = true;
    return true;
}

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// A context for PKCS#1 v1.5 with the hash's DigestInfo.
PkeyCtx SignatureContext(EVP_PKEY* key, const HashObject& hash, bool sign) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || (sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_verify_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), hash.digest) != 1)
        return nullptr;
    return ctx;
}

} // namespace

BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
    auto context = ProviderHandles().Get(provider);
    if (!context)
        return 0;
    if (hash == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Keyed hashes aren't offered, so any key handle is refused.
    if (key != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    const EVP_MD* digest = DigestOf(algorithm);
    // Two conditions have to hold: the identifier maps to an OpenSSL digest, and the type of this
    // provider offers it.
    if (digest == nullptr || !ProviderHasAlgorithm(AlgorithmTypeOf(*context), algorithm))
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
    auto object = std::make_unique<HashObject>();
    // Only the handle is kept. CryptSignHashA looks it up again, so signing fails if the provider
    // handle no longer resolves by then.
    object->provider = provider;
    object->algorithm = algorithm;
    object->digest = digest;
    // The object enters the handle table only once its digest is running; on failure it is freed
    // here and the caller's handle stays untouched.
    object->context.reset(EVP_MD_CTX_new());
    if (!object->context || EVP_DigestInit_ex(object->context.get(), digest, nullptr) != 1)
        return FailWithLastError(static_cast<uint32_t>(NTE_NO_MEMORY));
    *hash = HashHandles().Add(std::move(object));
    return 1;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags) {
    auto object = HashHandles().Get(hash);
    if (!object)
        return 0;
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (data == nullptr && dataLength != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // The digest context can't take data after its final step, and data added to a value set from
    // outside would have no effect.
    if (object->finished)
        return FailWithLastError(NTE_BAD_HASH_STATE);
    // An empty piece succeeds without touching the digest; its pointer may be null.
    if (dataLength != 0 && EVP_DigestUpdate(object->context.get(), data, dataLength) != 1)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    return 1;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags) {
    auto object = HashHandles().Get(hash);
    if (!object)
        return 0;
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    switch (param) {
    case HP_ALGID: return DeliverBytes(&object->algorithm, sizeof(ALG_ID), data, dataLength);
    case HP_HASHSIZE: {
        const DWORD size = static_cast<DWORD>(EVP_MD_get_size(object->digest));
        return DeliverBytes(&size, sizeof size, data, dataLength);
    }
    case HP_HASHVAL:
        // A size query doesn't end the hashing, so the caller may still add data after it. Asking
        // for the value itself does, even if the buffer then proves too small; the value is kept,
        // so a second try gets the same bytes.
        if (data == nullptr) {
            const DWORD size = static_cast<DWORD>(EVP_MD_get_size(object->digest));
            return DeliverBytes(nullptr, size, nullptr, dataLength);
        }
        if (!Finish(*object))
            return FailWithLastError(NTE_BAD_HASH_STATE);
        return DeliverBytes(object->value.data(), object->value.size(), data, dataLength);
    default: return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    }
}

// Puts in a digest computed elsewhere so that it can be signed or verified here. It replaces
// whatever has been hashed so far.
BOOL CryptSetHashParam(HCRYPTHASH hash, DWORD param, const BYTE* data, DWORD flags) {
    auto object = HashHandles().Get(hash);
    if (!object)
        return 0;
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (param != HP_HASHVAL)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    if (data == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // The call has no length parameter, so the caller must supply as many bytes as the digest has,
    // 32 for SHA-256 for example.
    const auto size = static_cast<size_t>(EVP_MD_get_size(object->digest));
    object->value.assign(data, data + size);
    // Makes Finish return at once; otherwise it would overwrite this value with the digest of the
    // data hashed so far.
    object->finished = true;
    return 1;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) { return HashHandles().Remove(hash) ? 1 : 0; }

// The unnamed description parameter is ignored. The size checks come before the hash is ended, so
// neither a size query nor a short buffer closes it.
BOOL CryptSignHashA(HCRYPTHASH hash, DWORD keySpec, LPCSTR, DWORD flags, BYTE* signature, DWORD* signatureLength) {
    auto object = HashHandles().Get(hash);
    if (!object)
        return 0;
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (signatureLength == nullptr || (keySpec != AT_SIGNATURE && keySpec != AT_KEYEXCHANGE))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    auto context = ProviderHandles().Get(object->provider);
    if (!context)
        return 0;
    if (context->container.empty())
        return FailWithLastError(NTE_NO_KEY);
    // For a card only the public key is fetched here, which is enough to know the signature size;
    // SignCardHash does the signing. Otherwise the key read from the container signs below.
    EvpKey key = context->card ? EvpKey(CardUserPublicKey(*context, keySpec)) : ReadContainerKey(context->container);
    if (!key)
        return FailWithLastError(NTE_NO_KEY);
    // An RSA signature is as long as the modulus: 256 bytes for a 2048-bit key.
    const auto size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
    if (signature == nullptr)
        return DeliverBytes(nullptr, size, nullptr, signatureLength);
    if (*signatureLength < size)
        return DeliverBytes(nullptr, size, signature, signatureLength);
    if (!Finish(*object))
        return FailWithLastError(NTE_BAD_HASH_STATE);
    if (context->card)
        return SignCardHash(*context, keySpec, object->digest, object->value, signature, signatureLength);
    PkeyCtx ctx = SignatureContext(key.get(), *object, true);
    std::vector<uint8_t> out(size);
    // OpenSSL reads this as the room available and overwrites it with the length used, hence the
    // resize afterwards.
    size_t written = out.size();
    if (!ctx || EVP_PKEY_sign(ctx.get(), out.data(), &written, object->value.data(), object->value.size()) != 1)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    out.resize(written);
    // CryptoAPI callers expect the least significant byte first, and CryptVerifySignatureA undoes
    // the same reversal.
    std::reverse(out.begin(), out.end());
    return DeliverBytes(out.data(), out.size(), signature, signatureLength);
}

BOOL CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength, HCRYPTKEY publicKey,
                           LPCSTR, DWORD flags) {
    auto object = HashHandles().Get(hash);
    if (!object)
        return 0;
    auto key = KeyHandles().Get(publicKey);
    if (!key)
        return 0;
    if (!key->key)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (signature == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Ends the hashing even if the signature then turns out wrong, so the same hash can be checked
    // against another signature but takes no more data.
    if (!Finish(*object))
        return FailWithLastError(NTE_BAD_HASH_STATE);
    // Reversed in a copy, since the caller's signature is read-only.
    std::vector<uint8_t> bigEndian(signature, signature + signatureLength);
    std::reverse(bigEndian.begin(), bigEndian.end());
    PkeyCtx ctx = SignatureContext(key->key.get(), *object, false);
    if (!ctx)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    // OpenSSL answers 1 only for a match. A mismatch (0) and a failed operation (negative) both
    // end up as a bad signature.
    if (EVP_PKEY_verify(ctx.get(), bigEndian.data(), bigEndian.size(), object->value.data(), object->value.size()) !=
        1)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_SIGNATURE));
    return 1;
}

} // namespace qelwin

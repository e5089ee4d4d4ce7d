// The one file of the library on OpenSSL's RSA and EC key methods: keys held
// by a provider have no other road into OpenSSL's signing in OpenSSL 3
// short of a provider module of their own.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "Key/KeyCallbacks.h"

#include "pki2/IPrivateKey.h"
#include "pki2/Log.h"
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"

#include <common/QelException.h>

#include <openssl/ec.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace QelPKI2Lib {

namespace {

// The RSA key's application data slot that holds the provider key.
constexpr int kRsaKeySlot = 0;

// A duplicate of OpenSSL's default RSA method in which only the private-encrypt step is replaced,
// so public operations keep OpenSSL's code. It is made once on first use and kept for the life of
// the process, because bound keys point at it. A duplicate that failed stays null, and BindRsa
// then returns null on each call.
const RSA_METHOD* ProviderRsaMethod()
{
    static RSA_METHOD* method = [] {
        RSA_METHOD* copy = RSA_meth_dup(RSA_get_default_method());
        if (copy != nullptr)
            RSA_meth_set_priv_enc(copy, RSAPrivateEncryptCallback);
        return copy;
    }();
    return method;
}

const EC_KEY_METHOD* ProviderEcMethod()
{
    static EC_KEY_METHOD* method = [] {
        const EC_KEY_METHOD* standard = EC_KEY_get_default_method();
        EC_KEY_METHOD* copy = EC_KEY_METHOD_new(standard);
        if (copy != nullptr) {
            int (*sign)(int, const unsigned char*, int, unsigned char*, unsigned int*, const BIGNUM*, const BIGNUM*,
                        EC_KEY*) = nullptr;
            int (*signSetup)(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**) = nullptr;
            // EC_KEY_METHOD_set_sign replaces all three functions at once, so the standard `sign`
            // and `signSetup` are read first and put back. The standard `sign` obtains r and s
            // from the third function and DER-encodes them itself, which is why ECDSASignCallback
            // returns a bare pair.
            EC_KEY_METHOD_get_sign(standard, &sign, &signSetup, nullptr);
            EC_KEY_METHOD_set_sign(copy, sign, signSetup, ECDSASignCallback);
        }
        return copy;
    }();
    return method;
}

// The EC key's data slot of the provider key: copies of the key share the
// pointer and OpenSSL never frees it.
int EcKeySlot()
{
    // The index must be requested only once: a second request would yield another slot, and keys
    // stored under the first would no longer be found by ECDSASignCallback.
    static const int slot = EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

struct SigFree {
    void operator()(X509_SIG* sig) const { X509_SIG_free(sig); }
};

struct EcdsaSigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};

// The PSS signing method once installed; null before.
EVP_PKEY_METHOD*& PssMethod()
{
    static EVP_PKEY_METHOD* method = nullptr;
    return method;
}

// OpenSSL calls this in two ways. With a null `method` it wants the list of key types and their
// count; otherwise it wants the method for one `nid`. For EVP_PKEY_EC the answer is null and 0,
// for EVP_PKEY_RSA it is PssMethod() once that is set.
int PssEngineMethods(ENGINE*, EVP_PKEY_METHOD** method, const int** nids, int nid)
{
    // Static because OpenSSL reads the list after the function has returned.
    static const int kNids[] = {EVP_PKEY_RSA};
    if (method == nullptr) {
        *nids = kNids;
        return 1;
    }
    *method = nid == EVP_PKEY_RSA ? PssMethod() : nullptr;
    return *method != nullptr ? 1 : 0;
}

// The engine that carries the PSS method to the keys bound to the
// callbacks, and to them only: a method added for the whole process would
// take every RSA key, also one read from PEM, away from OpenSSL's own
// signing. Null before the method is installed.
ENGINE*& PssEngine()
{
    static ENGINE* engine = nullptr;
    return engine;
}

// Builds a fresh RSA key from the modulus and the public exponent alone and stores the provider
// key's pointer in its data slot. There is no private exponent in it, so private operations work
// only through the replaced methods.
EVP_PKEY* BindRsa(const EVP_PKEY* publicKey, IPrivateKey* key)
{
    const RSA* source = EVP_PKEY_get0_RSA(publicKey);
    const BIGNUM* n = nullptr;
    const BIGNUM* e = nullptr;
    RSA_get0_key(source, &n, &e, nullptr);
    if (n == nullptr || e == nullptr || ProviderRsaMethod() == nullptr)
        return nullptr;
    RSA* rsa = RSA_new();
    if (rsa == nullptr)
        return nullptr;
    // RSA_set0_key takes ownership of the numbers it is given, while `n` and `e` still belong to
    // the source key; hence the duplicates.
    BIGNUM* modulus = BN_dup(n);
    BIGNUM* exponent = BN_dup(e);
    // When RSA_set0_key fails, ownership has not moved, so both numbers and the key are freed
    // here. BN_free accepts the null of a failed duplicate.
    if (modulus == nullptr || exponent == nullptr || RSA_set0_key(rsa, modulus, exponent, nullptr) != 1) {
        BN_free(modulus);
        BN_free(exponent);
        RSA_free(rsa);
        return nullptr;
    }
    EVP_PKEY* bound = EVP_PKEY_new();
    // The assignment comes last because it passes `rsa` to `bound`. If a step of this chain fails,
    // the two are still separate and both are freed; after it, freeing `bound` alone frees both.
    if (bound == nullptr || RSA_set_method(rsa, ProviderRsaMethod()) != 1 ||
        RSA_set_ex_data(rsa, kRsaKeySlot, key) != 1 || EVP_PKEY_assign_RSA(bound, rsa) != 1) {
        EVP_PKEY_free(bound);
        RSA_free(rsa);
        return nullptr;
    }
    // Without the engine the bound key still makes PKCS#1 v1.5 signatures through
    // RSAPrivateEncryptCallback. A PSS signature would arrive there already padded, under another
    // padding number, and be refused. A key bound before InstallRsaPssKeyMethod does not gain PSS
    // later.
    if (PssEngine() != nullptr && EVP_PKEY_set1_engine(bound, PssEngine()) != 1) {
        EVP_PKEY_free(bound);
        return nullptr;
    }
    return bound;
}

EVP_PKEY* BindEc(const EVP_PKEY* publicKey, IPrivateKey* key)
{
    const EC_KEY* source = EVP_PKEY_get0_EC_KEY(publicKey);
    if (source == nullptr || ProviderEcMethod() == nullptr)
        return nullptr;
    // The method and the provider key are set on a duplicate, so the caller's public key keeps its
    // own method and data.
    EC_KEY* ec = EC_KEY_dup(source);
    if (ec == nullptr)
        return nullptr;
    EVP_PKEY* bound = EVP_PKEY_new();
    if (bound == nullptr || EC_KEY_set_method(ec, ProviderEcMethod()) != 1) {
        EVP_PKEY_free(bound);
        EC_KEY_free(ec);
        return nullptr;
    }
    SetECKeyContext(ec, key);
    if (EVP_PKEY_assign_EC_KEY(bound, ec) != 1) {
        EVP_PKEY_free(bound);
        EC_KEY_free(ec);
        return nullptr;
    }
    return bound;
}

// The standard RSA key method's signing, for keys without a provider key.
struct StandardRsaSigning {
    int (*init)(EVP_PKEY_CTX*) = nullptr;
    int (*sign)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t) = nullptr;
};

// Filled by InstallRsaPssKeyMethod before the engine is published. Either pointer can be null, so
// both callbacks test it before calling.
StandardRsaSigning& StandardSigning()
{
    static StandardRsaSigning standard;
    return standard;
}

// A null result sends the callbacks to the standard signing: it is given for a context without a
// key, for a key of another type and for an RSA key whose slot is empty.
IPrivateKey* ProviderKeyOf(EVP_PKEY_CTX* ctx)
{
    EVP_PKEY* pkey = EVP_PKEY_CTX_get0_pkey(ctx);
    if (pkey == nullptr || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA)
        return nullptr;
    const RSA* rsa = EVP_PKEY_get0_RSA(pkey);
    return rsa != nullptr ? static_cast<IPrivateKey*>(RSA_get_ex_data(rsa, kRsaKeySlot)) : nullptr;
}

// The provider key's part of PkeyRsaSignCallback; -1 after a logged refusal.
int SignWithProviderKey(EVP_PKEY_CTX* ctx, IPrivateKey* key, unsigned char* signature, size_t* signatureLength,
                        const unsigned char* digest, size_t digestLength)
{
    // Padding that cannot be queried counts as PKCS#1 v1.5. The two -1 arguments let the query
    // pass for whichever key type and operation the context has.
    int padding = RSA_PKCS1_PADDING;
    if (EVP_PKEY_CTX_ctrl(ctx, -1, -1, EVP_PKEY_CTRL_GET_RSA_PADDING, 0, &padding) <= 0)
        padding = RSA_PKCS1_PADDING;
    const EVP_MD* md = nullptr;
    // The provider needs the hash by name, and the digest bytes alone do not tell it, so a context
    // without a digest algorithm is refused.
    if (EVP_PKEY_CTX_ctrl(ctx, -1, -1, EVP_PKEY_CTRL_GET_MD, 0, &md) <= 0 || md == nullptr) {
        Log::Error() << "pkey_rsa_sign: could not determine the signature digest algorithm";
        return -1;
    }
    const HashID* hash = HashID::GetByNid(EVP_MD_get_type(md));
    // With SHA-256 exactly 32 bytes are accepted; a 20-byte digest is refused before the key is
    // used.
    if (static_cast<size_t>(EVP_MD_get_size(md)) != digestLength) {
        Log::Error() << "pkey_rsa_sign: invalid digest length";
        return -1;
    }
    if (padding == RSA_PKCS1_PSS_PADDING) {
        const EVP_MD* mgf1 = nullptr;
        if (EVP_PKEY_CTX_ctrl(ctx, -1, -1, EVP_PKEY_CTRL_GET_RSA_MGF1_MD, 0, &mgf1) <= 0 || mgf1 == nullptr ||
            EVP_MD_get_type(mgf1) != EVP_MD_get_type(md)) {
            // The key signs with MGF1 over the signature digest only: a
            // signature with another mask would not verify.
            Log::Warning() << "pkey_rsa_sign: Unknown MGF1 digest type or does not match the signature digest type.";
            return -1;
        }
        int saltLength = RSA_PSS_SALTLEN_DIGEST;
        if (EVP_PKEY_CTX_ctrl(ctx, -1, -1, EVP_PKEY_CTRL_GET_RSA_PSS_SALTLEN, 0, &saltLength) <= 0) {
            Log::Warning() << "pkey_rsa_sign: unable to get the salt length from context. Using the default value.";
            saltLength = RSA_PSS_SALTLEN_DIGEST;
        }
        // The context reports its setting, not a resolved byte count, and the constant is -1. A
        // context set to 32 is therefore refused even with SHA-256, whose digest has 32 bytes.
        if (saltLength != RSA_PSS_SALTLEN_DIGEST) {
            Log::Error() << "pkey_rsa_sign: invalid salt length! we are using saltlen=hashlen! => openssl "
                            "EVP_PKEY_CTX_set_rsa_pss_saltlen(-1)";
            return -1;
        }
    }
    Log::Debug() << "pkey_rsa_sign: calling priv_enc_CNG with alg = " << hash->name << " and padding = " << padding;
    IPrivateKey::Bytes produced;
    // The digest goes over bare, without DigestInfo or PSS encoding; the hash name and the padding
    // number tell the key what to build around it.
    key->SignData(hash->name, padding, IPrivateKey::Bytes(digest, digest + digestLength), produced);
    // `*signatureLength` still holds the caller's room here, so this test has to come before the
    // copy and before the length is overwritten.
    if (produced.size() > *signatureLength) {
        Log::Error() << "pkey_rsa_sign: signature buffer too small";
        return -1;
    }
    std::memcpy(signature, produced.data(), produced.size());
    *signatureLength = produced.size();
    // An empty signature reports 0 with length 0, apart from the -1 of a logged refusal.
    return produced.empty() ? 0 : 1;
}

} // namespace

const EVP_PKEY_METHOD* InstallRsaPssKeyMethod()
{
    // An exception leaves the static uninitialised, so the next call tries the whole installation
    // again; after a success the same method is returned each time.
    static const EVP_PKEY_METHOD* installed = [] {
        EVP_PKEY_METHOD* method = EVP_PKEY_meth_new(EVP_PKEY_RSA, 0);
        if (method == nullptr)
            QelPKI2Exception::Throw(102, L"EVP_PKEY_meth_new failed.");
        const EVP_PKEY_METHOD* standard = EVP_PKEY_meth_find(EVP_PKEY_RSA);
        if (standard != nullptr) {
            // The copy takes over the standard functions but keeps the id and the zero flags given
            // to EVP_PKEY_meth_new. It must precede EVP_PKEY_meth_set_sign, since it would
            // overwrite the callbacks.
            EVP_PKEY_meth_copy(method, standard);
            EVP_PKEY_meth_get_sign(standard, &StandardSigning().init, &StandardSigning().sign);
        }
        EVP_PKEY_meth_set_sign(method, PkeyRsaSignInitCallback, PkeyRsaSignCallback);
        ENGINE* engine = ENGINE_new();
        // ENGINE_init takes a functional reference that is never given back, so the engine stays
        // usable for the rest of the process. It is not registered as a default, so keys reach it
        // only through EVP_PKEY_set1_engine.
        if (engine == nullptr || ENGINE_set_id(engine, "qel-provider-keys") != 1 ||
            ENGINE_set_name(engine, "Provider keys signing PSS") != 1 ||
            ENGINE_set_pkey_meths(engine, PssEngineMethods) != 1 || ENGINE_init(engine) != 1) {
            ENGINE_free(engine);
            EVP_PKEY_meth_free(method);
            QelPKI2Exception::Throw(102, L"EVP_PKEY_meth_new failed.");
        }
        // Published only after all steps succeeded. ENGINE_free also frees the methods that
        // PssEngineMethods hands out, so storing the method earlier would free it twice on the
        // failure path above.
        PssMethod() = method;
        PssEngine() = engine;
        return static_cast<const EVP_PKEY_METHOD*>(method);
    }();
    return installed;
}

int PkeyRsaSignInitCallback(EVP_PKEY_CTX* ctx)
{
    // A provider key needs no preparation, because SignWithProviderKey reads its settings from the
    // context when it signs.
    if (ProviderKeyOf(ctx) != nullptr)
        return 1;
    return StandardSigning().init != nullptr ? StandardSigning().init(ctx) : 1;
}

int PkeyRsaSignCallback(EVP_PKEY_CTX* ctx, unsigned char* signature, size_t* signatureLength,
                        const unsigned char* digest, size_t digestLength)
{
    // OpenSSL is C code, and an exception must not unwind through its frames; whatever SignData
    // throws is logged and turned into -1.
    try {
        // The method has no automatic length handling, and the standard
        // signing relies on it: the size and the room are settled here for
        // every key.
        const int size = EVP_PKEY_get_size(EVP_PKEY_CTX_get0_pkey(ctx));
        if (size <= 0 || signatureLength == nullptr)
            return -1;
        if (signature == nullptr) {
            *signatureLength = static_cast<size_t>(size);
            return 1;
        }
        if (*signatureLength < static_cast<size_t>(size)) {
            Log::Error() << "pkey_rsa_sign: signature buffer too small";
            return -1;
        }
        IPrivateKey* key = ProviderKeyOf(ctx);
        if (key == nullptr) {
            if (StandardSigning().sign != nullptr)
                return StandardSigning().sign(ctx, signature, signatureLength, digest, digestLength);
            Log::Error() << "pkey_rsa_sign: Unknown key and no default sign operation to fallback on.";
            return -1;
        }
        return SignWithProviderKey(ctx, key, signature, signatureLength, digest, digestLength);
    } catch (const qelstd::QelException& e) {
        Log::Error() << L"pkey_rsa_sign: An exception occurred - " << e.ToString();
    } catch (...) {
        Log::Error() << "pkey_rsa_sign: An unknown exception occurred.";
    }
    return -1;
}

void SetECKeyContext(EC_KEY* ecKey, IPrivateKey* key)
{
    EC_KEY_set_ex_data(ecKey, EcKeySlot(), key);
}

EVP_PKEY* BindKeyToCallbacks(const EVP_PKEY* publicKey, IPrivateKey* key)
{
    if (publicKey == nullptr)
        return nullptr;
    // Keys of the separate RSA-PSS type have their own id and end in the default branch, like
    // other unsupported types.
    switch (EVP_PKEY_get_base_id(publicKey)) {
    case EVP_PKEY_RSA: return BindRsa(publicKey, key);
    case EVP_PKEY_EC: return BindEc(publicKey, key);
    default: return nullptr;
    }
}

// OpenSSL's PKCS#1 v1.5 signing calls this with the finished DigestInfo, not with the bare digest.
// The callback unpacks it to recover the hash name and the digest, since SignData wants these two
// and not the encoded form.
int RSAPrivateEncryptCallback(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    try {
        // Rounded up to whole bytes: 2048 bits give 256, and 2047 bits also give 256.
        const int size = (RSA_bits(rsa) + 7) / 8;
        auto* key = static_cast<IPrivateKey*>(RSA_get_ex_data(rsa, kRsaKeySlot));
        if (key == nullptr) {
            Log::Error() << "RSAPrivateEncryptCallback: Missing IPrivateKey context.";
            return -1;
        }
        if (padding != RSA_PKCS1_PADDING) {
            Log::Error() << "RSAPrivateEncryptCallback: Unsupported padding type.";
            return -1;
        }
        const unsigned char* cursor = from;
        // For SHA-256 `from` holds 51 bytes, of which the last 32 are the digest. Input that is no
        // DigestInfo, such as raw data given to a private encryption, is refused here.
        std::unique_ptr<X509_SIG, SigFree> digestInfo(d2i_X509_SIG(nullptr, &cursor, flen));
        if (!digestInfo) {
            Log::Error() << "RSAPrivateEncryptCallback: Error when decoding DigestInfo structure.";
            return -1;
        }
        const X509_ALGOR* algorithm = nullptr;
        const ASN1_OCTET_STRING* digest = nullptr;
        X509_SIG_get0(digestInfo.get(), &algorithm, &digest);
        const HashID* hash = HashID::GetByNid(OBJ_obj2nid(algorithm->algorithm));
        const IPrivateKey::Bytes data(digest->data, digest->data + digest->length);
        IPrivateKey::Bytes signature;
        key->SignData(hash->name, RSA_PKCS1_PADDING, data, signature);
        // `to` has room for exactly one modulus length, and a PKCS#1 signature fills it, so a
        // longer or shorter result is refused before the copy.
        if (signature.size() != static_cast<size_t>(size)) {
            Log::Error() << L"RSAPrivateEncryptCallback: Wrong length of the signature. Expected signature length: "
                         << size << L" bytes. Real signature length: " << signature.size();
            return -1;
        }
        std::memcpy(to, signature.data(), signature.size());
        return size;
    } catch (const qelstd::QelException& e) {
        Log::Error() << L"RSAPrivateEncryptCallback: An exception occurred - " << e.ToString();
    } catch (...) {
        Log::Error() << "RSAPrivateEncryptCallback: An unknown exception occurred.";
    }
    return -1;
}

// Signs with the provider key and turns its raw signature into OpenSSL's r and s pair. The two
// unnamed parameters, precomputed signing values, are ignored because the provider makes its own.
ECDSA_SIG* ECDSASignCallback(const unsigned char* digest, int digestLength, const BIGNUM*, const BIGNUM*,
                             EC_KEY* ecKey)
{
    QELPKI2_FUNC_SCOPE();
    try {
        auto* key = static_cast<IPrivateKey*>(EC_KEY_get_ex_data(ecKey, EcKeySlot()));
        if (key == nullptr) {
            Log::Error() << "ECDSASignCallback: Missing IPrivateKey context.";
            return nullptr;
        }
        const IPrivateKey::Bytes data(digest, digest + (digestLength > 0 ? digestLength : 0));
        IPrivateKey::Bytes signature;
        // ECDSA signs the digest as it stands, so no hash is named and -1 stands in for the
        // padding.
        key->SignData(std::string(), -1, data, signature);
        if (signature.size() % 2 != 0) {
            Log::Error() << "Signature size is wrong";
            return nullptr;
        }
        std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(ECDSA_SIG_new());
        if (!sig) {
            Log::Error() << "ECDSA_SIG_new failed";
            return nullptr;
        }
        // The provider returns r and s side by side in equal halves: 64 bytes give r from bytes 0
        // to 31 and s from bytes 32 to 63. An odd length cannot be split this way and was refused
        // above.
        const int half = static_cast<int>(signature.size() / 2);
        BIGNUM* r = BN_bin2bn(signature.data(), half, nullptr);
        BIGNUM* s = BN_bin2bn(signature.data() + half, half, nullptr);
        // ECDSA_SIG_set0 owns the numbers only after it succeeds, so on failure they are freed
        // here, while `sig` frees itself.
        if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
            BN_free(r);
            BN_free(s);
            Log::Error() << "Conversion to BIGNUM failed";
            return nullptr;
        }
        return sig.release();
    } catch (const qelstd::QelException& e) {
        Log::Error() << L"An exception occurred - " << e.ToString();
    } catch (...) {
        Log::Error() << "An unknown exception occurred.";
    }
    return nullptr;
}

} // namespace QelPKI2Lib

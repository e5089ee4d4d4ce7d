#include "Pkcs11Token.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

namespace qelwin {

std::vector<CK_SLOT_ID> TokenSlots(const LibraryPtr& library)
{
    CK_ULONG count = 0;
    if ((*library)->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count > kMaxSlots)
        return {};
    std::vector<CK_SLOT_ID> slots(count);
    const CK_ULONG allocated = count;
    if (count != 0 && ((*library)->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK || count > allocated))
        return {};
    slots.resize(count);
    return slots;
}

EVP_PKEY* RsaPublicKey(const Pkcs11Bytes& modulus, const Pkcs11Bytes& exponent)
{
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    if (n != nullptr && e != nullptr && build != nullptr &&
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(build)) != nullptr) {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        if (context != nullptr && EVP_PKEY_fromdata_init(context) == 1)
            EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
        EVP_PKEY_CTX_free(context);
    }
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return key;
}

std::optional<Pkcs11Bytes> DigestInfo(const EVP_MD* md, const Pkcs11Bytes& hash)
{
    X509_SIG* sig = X509_SIG_new();
    if (sig == nullptr)
        return std::nullopt;
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_getm(sig, &algorithm, &digest);
    std::optional<Pkcs11Bytes> encoded;
    if (X509_ALGOR_set0(algorithm, OBJ_nid2obj(EVP_MD_get_type(md)), V_ASN1_NULL, nullptr) == 1 &&
        ASN1_OCTET_STRING_set(digest, hash.data(), static_cast<int>(hash.size())) == 1) {
        unsigned char* der = nullptr;
        const int length = i2d_X509_SIG(sig, &der);
        if (length > 0)
            encoded = Pkcs11Bytes(der, der + length);
        OPENSSL_free(der);
    }
    X509_SIG_free(sig);
    return encoded;
}

} // namespace qelwin

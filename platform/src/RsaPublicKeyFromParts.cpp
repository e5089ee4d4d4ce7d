#include "platform/RsaPublicKeyFromParts.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>

#include <climits>
#include <memory>

namespace qelwin {

namespace {

template <typename T, void (*Free)(T*)>
struct Freeing {
    void operator()(T* p) const { Free(p); }
};

} // namespace

EVP_PKEY* RsaPublicKeyFromNumbers(const BIGNUM* n, const BIGNUM* e)
{
    if (!n || !e)
        return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, Freeing<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>> builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e) != 1)
        return nullptr;
    std::unique_ptr<OSSL_PARAM, Freeing<OSSL_PARAM, OSSL_PARAM_free>> params(OSSL_PARAM_BLD_to_param(builder.get()));
    std::unique_ptr<EVP_PKEY_CTX, Freeing<EVP_PKEY_CTX, EVP_PKEY_CTX_free>> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return key;
}

EVP_PKEY* RsaPublicKeyFromParts(const unsigned char* n, size_t nLength, const unsigned char* e, size_t eLength)
{
    if ((!n && nLength) || (!e && eLength) || nLength > INT_MAX || eLength > INT_MAX)
        return nullptr;
    std::unique_ptr<BIGNUM, Freeing<BIGNUM, BN_free>> modulus(BN_bin2bn(n, static_cast<int>(nLength), nullptr));
    std::unique_ptr<BIGNUM, Freeing<BIGNUM, BN_free>> exponent(BN_bin2bn(e, static_cast<int>(eLength), nullptr));
    return RsaPublicKeyFromNumbers(modulus.get(), exponent.get());
}

} // namespace qelwin

/*
 * Extracts the RSA modulus from a PEM certificate request as big-endian bytes. Input that does not
 * parse is reported as InvalidArgument, while OpenSSL failures and keys other than RSA become
 * LibraryError.
 */
#include "certmgr/extensions/starcos/RequestModulus.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "certmgr/Exceptions.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

[[noreturn]] void ThrowOpenSsl(const wchar_t* function, const wchar_t* info = L"")
{
    // OpenSSL keeps its errors in a queue per thread; entries left there could be taken for the
    // failure of a later call.
    ERR_clear_error();
    throw Exceptions::LibraryError(0, std::wstring(), L"openssl", function, info);
}

} // namespace

std::vector<unsigned char> RequestModulus(const qelstd::QelArray<unsigned char>& pem)
{
    // BIO_new_mem_buf takes an int, and a negative length would make it treat the data as a
    // terminated string.
    if (pem.size() > static_cast<size_t>(INT_MAX))
        throw Exceptions::InvalidArgument(0, L"Passed data cannot be parsed as X509_REQ PEM", 0, L"reqPem");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  BIO_free);
    if (!bio)
        ThrowOpenSsl(L"BIO_new_mem_buf");
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(
        PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr), X509_REQ_free);
    if (!request) {
        ERR_clear_error();
        throw Exceptions::InvalidArgument(0, L"Passed data cannot be parsed as X509_REQ PEM", 0, L"reqPem");
    }
    // Borrowed from the request, so it is not freed here and must not outlive it.
    EVP_PKEY* key = X509_REQ_get0_pubkey(request.get());
    if (!key)
        ThrowOpenSsl(L"X509_REQ_get_pubkey");
    BIGNUM* modulus = nullptr;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus))
        ThrowOpenSsl(L"EVP_PKEY_get1_RSA");
    // EVP_PKEY_get_bn_param allocated the number because modulus was null, so it has to be freed
    // here.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> owned(modulus, BN_free);
    // The byte count has no leading zeros: a 2048-bit modulus gives 256 bytes.
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(modulus)));
    if (BN_bn2bin(modulus, bytes.data()) != static_cast<int>(bytes.size()))
        ThrowOpenSsl(L"BN_bn2bin", L"Returned value is not the same as BN_num_bytes");
    return bytes;
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

// The key utilities over outside DER: the first byte chooses the input kind.
// 0: EC parameters and point (the second byte is the parameters' length);
// 1: a certificate.
#include "pki2/OpenSSL_Utils.h"
#include "pki2/QelPKI2Exception.h"

#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelPKI2Lib;
    if (size < 2)
        return 0;
    try {
        if (data[0] == 0) {
            const size_t split = data[1] < size - 2 ? data[1] : size - 2;
            const Bytes params(data + 2, data + 2 + split);
            const Bytes point(data + 2 + split, data + size);
            EVP_PKEY_free(MakeECCPublicKeyFromPKCS11(params, point));
        } else {
            const unsigned char* cursor = data + 1;
            X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(size - 1));
            if (cert != nullptr) {
                GetRSA_PSS_HashAlg(cert);
                GetPublicKeyHash(X509_get_X509_PUBKEY(cert));
                try {
                    GetCurveOid(cert);
                } catch (const QelPKI2Exception&) {
                }
                X509_free(cert);
            }
        }
    } catch (const QelPKI2Exception&) {
    }
    return 0;
}

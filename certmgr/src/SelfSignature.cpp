/*
 * Tells whether a certificate's signature verifies with its own public key; issuer and subject
 * names are not compared here.
 */
#include "certmgr/SelfSignature.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <memory>

#include "certmgr/Exceptions.h"

namespace QelCertMgrc {

bool IsSelfSigned(const qelstd::QelArray<unsigned char>& der)
{
    const unsigned char* p = der.data();
    std::unique_ptr<X509, void (*)(X509*)> certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())),
                                                        X509_free);
    // d2i_X509 moves p past what it decoded, so bytes left over after the certificate are refused
    // as well.
    if (!certificate || p != der.data() + der.size()) {
        ERR_clear_error();
        throw Exceptions::InternalError(0, L"parsing cert value failed");
    }
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    const bool verified = key && X509_verify(certificate.get(), key) == 1;
    // A failed verification leaves entries in OpenSSL's error queue that a later call could
    // mistake for its own.
    ERR_clear_error();
    return verified;
}

} // namespace QelCertMgrc

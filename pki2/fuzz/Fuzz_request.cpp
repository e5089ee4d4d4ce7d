// The request reader over any DER: the signature check with the public key
// the request carries and with an unrelated key, and a renewal's data taken
// from the input read as a certificate; never a crash.
#include "pki2/RequestPkcs10.h"

#include <common/QelException.h>
#include <crypt2/X509Certificate.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EVP_PKEY* const unrelated = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    const QelPKI2Lib::RequestPkcs10::Bytes request(data, size);
    const unsigned char* cursor = data;
    X509_REQ* decoded = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(size));
    if (decoded != nullptr) {
        QelPKI2Lib::RequestPkcs10::VerifySignature(request, X509_REQ_get0_pubkey(decoded));
        X509_REQ_free(decoded);
    }
    QelPKI2Lib::RequestPkcs10::VerifySignature(request, unrelated);
    QelPKI2Lib::RequestPkcs10::VerifySignature(request, nullptr);

    try {
        const QelCrypt2Lib::X509Certificate certificate(data, static_cast<int>(size));
        QelPKI2Lib::RequestPkcs10 renewal;
        renewal.LoadDataFromCert(certificate, false);
        renewal.LoadDataFromCert(certificate, true);
    } catch (const qelstd::QelException&) {
        // Not a certificate, or names the request refuses.
    }
    return 0;
}

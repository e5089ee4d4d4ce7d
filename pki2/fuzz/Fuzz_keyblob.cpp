// The CryptoAPI and CNG key-blob parsers over arbitrary bytes: parts cut
// out or a library error, never a read past the blob.
#include "pki2/PrivateKeyCNG.h"
#include "pki2/PrivateKeyCSP.h"
#include "pki2/QelPKI2Exception.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly that size, so that any read past it is caught.
    const QelPKI2Lib::RsaKeyBlobParts::Bytes blob(data, data + size);
    QelPKI2Lib::RsaKeyBlobParts parts;
    try {
        QelPKI2Lib::PrivateKeyCSP::ParseKeyBlobStructure(blob, parts);
    } catch (const QelPKI2Lib::QelPKI2Exception&) {
    }
    try {
        QelPKI2Lib::PrivateKeyCNG::ParseKeyBlobStructure(blob, parts);
    } catch (const QelPKI2Lib::QelPKI2Exception&) {
    }
    for (auto convert : {&QelPKI2Lib::PrivateKeyCNG::GetPublicECCKey, &QelPKI2Lib::PrivateKeyCNG::GetPrivateECCKey}) {
        try {
            EVP_PKEY_free(convert(blob));
        } catch (const QelPKI2Lib::QelPKI2Exception&) {
        }
    }
    return 0;
}

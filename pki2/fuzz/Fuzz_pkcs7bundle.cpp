// The import of a PKCS#7 certificate bundle over outside input, in the
// text form a host hands over (bare base64 or armoured): the first byte
// chooses the store, the rest is the text.
// 0: a store over a CryptoAPI memory store (message certificates through
// CryptGetMessageCertificates); 1: a memory store (the CMS reader).
// Neither store has a provider, so nothing leaves the process.
#include "pki2/CertStoreMemory.h"
#include "pki2/CertStoreWindows.h"

#include <common/QelException.h>
#include <platform/CryptoApiStore.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelPKI2Lib;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] % 2 == 0) {
            qelwin::HCERTSTORE memory = qelwin::CertOpenStore(qelwin::CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
            CertStoreWindows store(memory, nullptr);
            qelwin::CertCloseStore(memory, 0);
            store.ImportCertificatePkcs7(text.c_str());
        } else {
            CertStoreMemory store(nullptr);
            store.ImportCertificatePkcs7(text.c_str());
            store.EnumerateCerts();
        }
    } catch (const qelstd::QelException&) {
    }
    return 0;
}

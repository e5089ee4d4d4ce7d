// PEM text from outside loaded into a memory store, then searched.
#include "crypt2/CryptException.h"
#include "crypt2/X509Store.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Each certificate that loads is used to search its own store, by issuer and by subject.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size > 1 << 20)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        X509MemoryStore store(text.c_str());
        for (const X509Certificate& cert : store.GetCertificates()) {
            X509Certificate found;
            store.FindIssuer(cert, found);
            store.FindBySubject(cert.GetSubjectName(), found);
        }
        // Also reached when no certificate was loaded, so an empty store is built as well.
        store.BuildX509Store();
    } catch (const CryptException&) {
    }
    return 0;
}

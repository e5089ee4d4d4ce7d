// Outside DER as a certificate bag: load it and walk what it holds.
#include <cstddef>
#include <cstdint>

#include "MinidriverException.h"
#include "Pkcs7CertStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TarnelMinidriver::Pkcs7CertStore store;
    try {
        store.LoadFromDer(data, size);
        for (size_t i = 0; i < store.Count() && i < 16; ++i)
            store.CertAt(i);
        store.Serialize();
    } catch (const TarnelMinidriver::MinidriverException&) {
    }
    return 0;
}

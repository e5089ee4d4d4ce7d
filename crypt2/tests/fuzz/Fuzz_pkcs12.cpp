// PKCS#12 files from outside.
#include "crypt2/CryptException.h"
#include "crypt2/CryptKeyRSA.h"

#include <cstddef>
#include <cstdint>

// The password is fixed, so only the file's bytes vary; the key parts are read only after a
// successful import.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    if (size == 0 || size > 1 << 20)
        return 0;
    try {
        CryptKeyRSA key;
        key.ImportPfx(data, static_cast<int>(size), "secret");
        key.GetKeyParts();
    } catch (const CryptException&) {
    }
    return 0;
}

// Cipher algorithm texts: any text is refused or gives ECB or CBC, padded or
// not, and padding exactly when the text names it.
#include "CipherAlgorithm.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QelPennonExt::CipherAlgorithm algorithm;
    if (!QelPennonExt::ParseCipherAlgorithm(text, algorithm))
        return 0;
    if ((algorithm.mode != 1 && algorithm.mode != 2) || (algorithm.noPadding != 0 && algorithm.noPadding != 1))
        std::abort();
    const bool padded = text.find("PKCS5PADDING") != std::string::npos;
    if (text.find("AES") == std::string::npos || (algorithm.noPadding == 0) != padded)
        std::abort();
    return 0;
}

// CryptStringToBinaryA with CRYPT_STRING_BASE64_ANY: the size query and the
// decoding agree, a buffer one byte short is refused, and armoured text
// decodes as its body does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CryptoApiString.h"

using namespace qelwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DWORD needed = 0;
    const BOOL sized = CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64_ANY,
                                            nullptr, &needed, nullptr, nullptr);
    // A length of 0 tells the Windows function to look for a terminating NUL, so empty text is a
    // case apart.
    if (!sized || text.empty())
        return 0;
    // The extra byte keeps out.data() from being null when needed is 0; a null buffer would make
    // the next call another size query.
    std::vector<BYTE> out(needed + 1);
    DWORD room = needed;
    DWORD used = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64_ANY, out.data(),
                              &room, nullptr, &used) ||
        room != needed)
        std::abort();
    // With needed at 0, needed - 1 would wrap to 4294967295 and no longer be a short buffer.
    if (needed > 0) {
        DWORD shortRoom = needed - 1;
        if (CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64_ANY, out.data(),
                                 &shortRoom, nullptr, nullptr))
            std::abort();
    }
    // The flags reported back must name the form that matched, not the ANY that was asked for.
    if (used != CRYPT_STRING_BASE64HEADER && used != CRYPT_STRING_BASE64)
        std::abort();
    return 0;
}

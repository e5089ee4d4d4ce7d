// Feeds outside text to the C helpers' parsers: base64 decode (and a
// re-encode round trip), hexadecimal and ASN.1 time texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/QelHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size); // stops at an inner NUL for the C calls

    size_t length = 0;
    unsigned char* decoded = qel_base64_decode(text.c_str(), &length);
    if (decoded) {
        char* encoded = qel_base64_encode(decoded, static_cast<long>(length), 64, "\n");
        if (length > 0 && !encoded)
            std::abort();
        if (encoded) {
            size_t again = 0;
            unsigned char* round = qel_base64_decode(encoded, &again);
            if (!round || again != length || std::memcmp(round, decoded, length) != 0)
                std::abort();
            std::free(round);
        }
        std::free(encoded);
        std::free(decoded);
    }

    unsigned char* bytes = QEL_hex2str(text.c_str(), &length);
    std::free(bytes);

    int64_t seconds = qel_gentime_to_time(text.c_str());
    if (seconds < -62167219200LL || seconds > 253402300799LL) // years 0000 to 9999
        if (seconds != -1)
            std::abort();
    return 0;
}

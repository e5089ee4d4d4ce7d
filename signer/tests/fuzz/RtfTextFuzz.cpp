#include <cstddef>
#include <cstdint>
#include <string>

#include "signer/TRtfText.h"

// The preview text of any bytes taken as an RTF document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    TRtfText::ToText(std::string(reinterpret_cast<const char*>(data), size), text);
    return 0;
}

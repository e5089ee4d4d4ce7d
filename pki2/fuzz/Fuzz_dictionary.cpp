// The translation file reader over outside text.
#include "pki2/QelPKI2Exception.h"
#include "pki2/TranslationDictionary.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Parses the input into a fresh dictionary, then looks up one fixed key; a QelPKI2Exception is an
// accepted outcome, any other exception escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QelPKI2Lib::TranslationDictionary dictionary;
    try {
        // The explicit size keeps zero bytes in the text; a throw here skips the lookup.
        dictionary.LoadDict(std::string(reinterpret_cast<const char*>(data), size));
        std::string text;
        dictionary.GetVal4LangKey("PinDialogMsg", text);
    } catch (const QelPKI2Lib::QelPKI2Exception&) {
    }
    return 0;
}

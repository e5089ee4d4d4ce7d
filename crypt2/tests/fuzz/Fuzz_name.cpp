// Distinguished names from outside: parsing, items and printing.
#include "crypt2/CryptException.h"
#include "crypt2/X509Name.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The bytes are used twice, as a DER name and as escaped text, and the second part runs even when
// the first does not decode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelCrypt2Lib;
    // d2i_X509_NAME moves `p`, so `data` still marks the start for the text below.
    const unsigned char* p = data;
    X509_NAME* raw = d2i_X509_NAME(nullptr, &p, static_cast<long>(size));
    if (raw) {
        try {
            X509Name name(raw);
            name.GetRawData();
            X509Name::Print(raw, 0x1010008);
            X509Name::Print(raw, 0);
        } catch (const CryptException&) {
        }
        // Outside the try block, so the name is freed after an exception too.
        X509_NAME_free(raw);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        X509Name::UnescapeNameText(text.c_str());
    } catch (const CryptException&) {
    }
    return 0;
}

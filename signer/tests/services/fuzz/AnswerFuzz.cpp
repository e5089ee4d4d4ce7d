// An answer of the authority's services through the frame check, for each
// kind of answer object (with and without product name and subtype).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "signer/services/TXmlQelAnsw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> body(data, data + size);
    TXmlQelAnsw plain("", "getcert4card", "");
    plain.LoadAnswer(body);
    plain.Info().Text();
    TXmlQelAnsw strict("Certification Authority", "getcertinfo", "s");
    strict.LoadAnswer(body);
    return 0;
}

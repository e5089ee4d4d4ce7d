// Any bytes as a QELCMF package, checked with the key whose packages seed
// the corpus: the result is one of the four codes, and a valid package's
// certificate is exactly what follows its signature.
#include "workers/CmfVerifier.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const char kCorpusKey[] = "-----BEGIN PUBLIC KEY-----\n"
                          "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAkNhq3JTtfdFzyeJcpkYi\n"
                          "qO+XH5cZjsLObGj7dytKIMRSluWE+3JJisC03Akn9qXXK4j68B+K0zuMtCl2mE0R\n"
                          "erSWDvDhkOMOHWkMjowPnmv9h5+ab9wZtL43LkKznx1vBr65bIYlCMOu3rZyarfF\n"
                          "BL6cPjgJqk//LYPyJgTOIrvRxOtwLGfh9RJ30SylAOa4dqhTL5e38HZoGEEQ9PJS\n"
                          "HnwhbncnBgvG2KvLHm5WK3GOaWq7ryqm5J846Ju+EqiV0cffO/qr1xXqaPreSNOA\n"
                          "V5GByhqrRg61oQ8bL5xeYyj+h74WH0yOO8wM1eD2iTuq/aWFfPCT+9XIRFKMzdf7\n"
                          "mwIDAQAB\n"
                          "-----END PUBLIC KEY-----\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    // An allocation of exactly the input, so that a read past it is seen.
    std::vector<char> exact(data, data + size);
    CmfData cmf;
    cmf.file = QByteArray::fromRawData(exact.data(), static_cast<int>(size));
    const int result = VerifyCmf(cmf, kCorpusKey);
    if (result < CmfValid || result > CmfBadSignature)
        std::abort();
    if (result == CmfValid) {
        const uint32_t length = static_cast<uint32_t>(data[6]) | static_cast<uint32_t>(data[7]) << 8 |
                                static_cast<uint32_t>(data[8]) << 16 | static_cast<uint32_t>(data[9]) << 24;
        if (cmf.payload != cmf.file.mid(10 + static_cast<int>(length)))
            std::abort();
    }
    return 0;
}

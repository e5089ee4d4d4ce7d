// A TSA reply through the calls the signer makes on it (unpack, status,
// token, the token's contents), and the same bytes read as a token.
#include "tti/Tti.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadToken(const unsigned char* token, uint32_t length)
{
    TtiTstInfo info{};
    info.size = sizeof info;
    TTI_GetTST_TSTInfoEx(&info, token, length);
    uint32_t size = 0;
    if (TTI_GetTST_TSACert(nullptr, &size, token, length) == TTI_OK) {
        std::vector<unsigned char> certificate(size);
        TTI_GetTST_TSACert(certificate.data(), &size, token, length);
    }
    TTI_VerifyTST_Signature(token, length, nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    ReadToken(data, length);
    uint32_t unpacked = length;
    int32_t code = 0;
    if (TTI_UnpackTSR(data, &unpacked, &code, 0) != TTI_OK)
        return 0;
    TtiStatusInfo status{};
    TTI_GetTSR_Status(&status, data, unpacked);
    uint32_t tokenSize = 0;
    if (TTI_GetTSR_EncodedToken(nullptr, &tokenSize, data, unpacked) != TTI_OK)
        return 0;
    std::vector<unsigned char> token(tokenSize);
    if (TTI_GetTSR_EncodedToken(token.data(), &tokenSize, data, unpacked) == TTI_OK)
        ReadToken(token.data(), tokenSize);
    return 0;
}

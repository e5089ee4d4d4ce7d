/*
 * Runs any bytes through the OID, time and hexadecimal conversions, whose results are ignored.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signer/TUtil.h"
#include "signer/services/TTimeStamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> octets(data, data + size);
    TUtil::OidToText(octets, ".");
    std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t fileTime = 0;
    // Passed without a length, so the text ends at its first zero byte here.
    TUtil::UtcTextToFileTime(text.c_str(), fileTime);
    TUtil::HexToDecimal(text);
    TTimeStamp::ParseGeneralizedTime(text);
    return 0;
}

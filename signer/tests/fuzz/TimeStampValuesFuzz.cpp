#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "signer/TTimeStampRecord.h"
#include "tti/Tti.h"

// The time-stamp values of any token: the first byte chooses whether the
// rest is a token for the library's decoder or its record as it stands;
// every value kind of the record is then formatted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    TtiTstInfo info;
    std::memset(&info, 0, sizeof info);
    info.size = sizeof info;
    if ((data[0] & 1) == 0) {
        if (size - 1 > UINT32_MAX || TTI_GetTST_TSTInfoEx(&info, data + 1, static_cast<uint32_t>(size - 1)) != TTI_OK)
            return 0;
    } else {
        std::memcpy(&info, data + 1, size - 1 < sizeof info ? size - 1 : sizeof info);
    }
    TTimeStampRecord record;
    if (TTimeStampRecord::FromInfo(info, record) != 0)
        return 0;
    std::string value;
    for (int32_t kind = -1; kind <= 18; ++kind)
        record.Value(kind, value);
    return 0;
}

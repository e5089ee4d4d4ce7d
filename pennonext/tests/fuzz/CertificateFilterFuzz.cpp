// The JSON certificate filter: any text gives a filter or the status
// 0x8782001c, nothing else.
#include "CertificateFilter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        QelPennonExt::CertificateFilter filter = QelPennonExt::ParseCertificateFilter(text);
        if (!filter.serialNumbers.empty())
            std::abort();
    } catch (int32_t status) {
        if (status != static_cast<int32_t>(0x8782001c))
            std::abort();
    }
    return 0;
}

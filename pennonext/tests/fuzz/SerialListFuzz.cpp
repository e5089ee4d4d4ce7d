// Serial-number lists: any text gives a filter of trimmed items without a
// separator in them.
#include "CertificateFilter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Takes the lowest bit of the first input byte as the hexadecimal flag and the remaining bytes as
// the list, and aborts when the resulting filter breaks a rule. Input 0x01 followed by "0A;0B" is
// thus parsed as a hexadecimal list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const QelPennonExt::CertificateFilter filter = QelPennonExt::SerialNumberFilter(text, (data[0] & 1) != 0);
    if (filter.serialsAreHex != ((data[0] & 1) != 0) || !filter.subjectEntries.empty())
        std::abort();
    for (const std::string& serial : filter.serialNumbers) {
        if (serial.find(';') != std::string::npos)
            std::abort();
        // An empty item is allowed, but front() and back() on it would be undefined.
        if (serial.empty())
            continue;
        for (char end : {serial.front(), serial.back()})
            if (end == ' ' || end == '\t' || end == '\r' || end == '\n')
                std::abort();
    }
    return 0;
}

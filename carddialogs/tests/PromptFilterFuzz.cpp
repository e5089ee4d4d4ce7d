// Chooser filters as callers hand them over: any UTF-16 units.
#include "carddialogs/PromptStyle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string filter(size / 2, u'\0');
    if (!filter.empty())
        std::memcpy(&filter[0], data, filter.size() * 2);
    QelCardDialogs::Detail::ChooserWildcard(filter);
    QelCardDialogs::Detail::ChooserFilterCount(filter);
    return 0;
}

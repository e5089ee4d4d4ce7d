// Where the private key of a certificate lives, as certificates report it.
#pragma once

#include <common/QelContainers.h>

#include <cstdint>

namespace QelPKI2Lib {

struct KeyInfo {
    bool hasKey = false;
    qelstd::QelBasicString<wchar_t> keyName;
    uint32_t keySpec = 0;
    qelstd::QelBasicString<wchar_t> providerName;
    int providerType = -1;
};

} // namespace QelPKI2Lib

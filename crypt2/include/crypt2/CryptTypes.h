// Basic value types of the crypto library.
#pragma once

#include <common/QelContainers.h>

#include <cstdint>

namespace QelCrypt2Lib {

// Byte arrays handed in and out of the library.
using ByteArray = qelstd::QelArray<unsigned char>;

// Seconds since 1970-01-01 00:00:00 UTC.
using CryptTime = int64_t;

} // namespace QelCrypt2Lib

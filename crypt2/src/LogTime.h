// Times in the chain's log lines: "%d.%m.%Y %H:%M:%S" in UTC.
#pragma once

#include "crypt2/CryptText.h"

namespace QelCrypt2Lib {

inline std::string LogTime(CryptTime time)
{
    return FormatTime(time, "%d.%m.%Y %H:%M:%S", 0);
}

} // namespace QelCrypt2Lib

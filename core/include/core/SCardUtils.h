// PC/SC helpers of the card core.
#pragma once

#include <string>

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {
namespace SCardUtils {

// The name of the reader that holds `card`: the system name, else the
// friendly name; empty when the reader supports neither. Any other failure
// throws SCardUtils::ScardFail. The PC/SC buffer is released on every path.
std::string GetReaderName(SCARDCONTEXT context, SCARDHANDLE card);
std::string GetReaderName(IWinSCard& scard, SCARDCONTEXT context, SCARDHANDLE card);

} // namespace SCardUtils
} // namespace Core
} // namespace Tarnel

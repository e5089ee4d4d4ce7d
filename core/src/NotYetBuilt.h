// Answer of a profile operation whose card side is not written yet: the call
// is logged and refused with "not supported", so that callers see a clear
// refusal and never a half-done change on the card.
#pragma once

#include <cstdint>

#include "common/CoreResult.h"
#include "core/CoreLog.h"

namespace Tarnel {
namespace Core {

inline int32_t NotYetBuilt(const char* className, const char* operation)
{
    CoreLogInfo(GetCoreLogTarget(), "%s::%s()", className, operation);
    CoreLogError(GetCoreLogTarget(), "%s::%s() => %d", className, operation, ERR_NOT_SUPPORTED);
    return ERR_NOT_SUPPORTED;
}

} // namespace Core
} // namespace Tarnel

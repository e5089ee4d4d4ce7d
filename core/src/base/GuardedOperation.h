// Public operations report failures as result codes: an exception from a
// lower layer is logged and turned into the operation's error here.
#pragma once

#include <cstdint>
#include <functional>

#include "common/CoreExceptions.h"

namespace Tarnel {
namespace Core {

// Logs "<where> : TarnelCoreException caught (Error number: ..., ...)".
void LogCoreException(const char* where, const TarnelCoreException& e);

// The result of `operation`; when it throws, the exception is logged under
// `where` and the result is ERR_NO_MEMORY for an allocation failure, else
// ERR_OPERATION_FAILED.
int32_t GuardedOperation(const char* where, const std::function<int32_t()>& operation);

} // namespace Core
} // namespace Tarnel

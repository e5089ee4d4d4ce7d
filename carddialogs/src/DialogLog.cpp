#include "DialogLog.h"

// Placeholder until the process logger is merged in: the dialogs' lines are
// dropped.

namespace QelCardDialogs::Detail {

void Log(int, const std::string&)
{
}

TraceScope::TraceScope(const char*, int, const char*, int)
{
}

TraceScope::~TraceScope() = default;

} // namespace QelCardDialogs::Detail

// Where the stand-ins report what callers cannot see in a result code (a
// damaged registry file, a skipped certificate file). The program's logger
// installs itself as the sink; without one the lines go to standard error.
#pragma once

#include <functional>
#include <string>

namespace qelwin {

using PlatformLogSink = std::function<void(const std::string& line)>;

// Replaces the sink; an empty function restores standard error.
void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(const std::string& line);

} // namespace qelwin

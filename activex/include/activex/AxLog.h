// The bridge's log, "logax.txt" in the agent's ProgramData folder, over the
// agent family's log file writer: one process-wide logger named
// "QelPKIServiceActiveX". Until a control starts it, nothing is written.
#pragma once

#include <string>

namespace qelax {

// Cuts the file to its last 50,000 bytes when longer, points the writer at
// it (level 5, LF line ends) and makes the bridge's logger anew.
void StartAxLog(const std::string& path);

// One line each; a text longer than 10,239 characters is written as its
// first 10,215 followed by "...(message too long)".
void AxDebug(const std::string& text);
void AxInfo(const std::string& text);
void AxWarning(const std::string& text);
void AxError(const std::string& text);

// What a log line shows of a message: without its "content" members.
std::string AxMessageForLog(const std::string& message);

} // namespace qelax

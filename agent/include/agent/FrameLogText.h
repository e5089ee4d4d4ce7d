// What the log shows of a frame.
#pragma once

#include <string>

#include "agent/AgentLog.h"

namespace QelREVOduroruVodu {

// The text for a log line: the message without the "content" members of
// its outermost object, cut after kLineTextBytes bytes. One pass over the
// text without parsing it, so that no nesting or length costs more.
std::string FrameForLog(const std::string& text);

} // namespace QelREVOduroruVodu

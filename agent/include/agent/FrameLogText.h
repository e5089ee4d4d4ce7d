// What the log shows of a frame.
#pragma once

#include <string>

#include <common/FrameForLog.h>

#include "agent/AgentLog.h"

namespace QelREVOduroruVodu {

// The text for a log line: the message without the "content" members of
// its outermost object, cut after kLineTextBytes bytes.
inline std::string FrameForLog(const std::string& text) { return qelstd::FrameForLog(text, kLineTextBytes); }

} // namespace QelREVOduroruVodu

// The minidriver's log channels: "Minidriver" (its own lines and every
// QelLog line) and "Minidriver-core" (the card core's), and the trace
// scopes of its entries.
#pragma once

#include "common/QelLog.h"
#include "core/CoreLog.h"

namespace TarnelMinidriver {

// The "Minidriver" target.
Tarnel::Core::CoreLogTarget& MinidriverLogTarget();

// Names both channels, gives them the log file and the levels of the
// configuration, installs the QelLog logger and level, and hands the PIN
// and PUK length values to their limits.
void SetUpLogChannels();

// The QelLog level for a "Minidriver" channel level: 0->0, 1->2, 2->3,
// 3->4, 4->6; -1 (leave unchanged) for any other.
int QelLogLevelOfChannelLevel(int channelLevel);

} // namespace TarnelMinidriver

#define MD_CONCAT_INNER(a, b) a##b
#define MD_CONCAT(a, b) MD_CONCAT_INNER(a, b)
// A function trace scope ("Enter function ...", "Exit function ...").
#define MD_FUNC_SCOPE(name, level) \
    auto MD_CONCAT(mdFuncScope_, __LINE__) = QelLog::MakeFuncScope(__FILE__, __LINE__, name, level)

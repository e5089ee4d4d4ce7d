// The agent's process: start logging, check the caller, serve it, end.
#pragma once

#include "agent/CallPerformer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace QelREVOduroruVodu {

// The program folder: the folder of the running program (/proc/self/exe),
// ending in "/"; empty when unknown.
std::string ProgramFolder();

// "MaxMessageLength" of the machine's agent key, or its default.
uint32_t MaxFrameLength();

// Exit code 0 after "close", 1 after a failure, which has then been sent to
// the caller as an error message.
int HostMain(int argc, char** argv, CallPerformer& performer);

// The same with a performer made once the caller has been checked and
// destroyed, with everything it loaded, before logging ends.
using PerformerFactory = std::function<std::unique_ptr<CallPerformer>()>;
int HostMain(int argc, char** argv, const PerformerFactory& makePerformer);

} // namespace QelREVOduroruVodu

// Provisioning a library a page asks for: its signed configuration is
// downloaded and checked, the calling extension is checked against it, the
// library's files are brought in step with it and its main file is loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace QelREVOduroruVodu {

class LibraryManager;

// The extension ID the ActiveX bridge announces.
extern const char kActiveXBridgeId[];

// Who calls the agent, set by the start before the receive loop and reset
// after it: the announced extension ID, and whether one program holds both
// ends of the agent's pipes (as when the ActiveX bridge starts it).
void SetCaller(std::function<std::string()> extensionId, bool oneProgramAtBothEnds);
void ResetCaller();

// Raises a HostException on every failure (or the HTTP client's exception,
// or std::runtime_error for an archive that cannot be opened, reported as
// 10039).
void AddLibrary(LibraryManager& manager, const std::string& name, const std::string& configurationUrl);

// The host-local function: provisions and reports the library folder by the
// text protocol (0, 10002 with *size set to the needed size, or 10015 with
// *size 0), then keeps the uninitialisation call and the buffer-freeing
// function name for the library.
int32_t LoadLibrary(LibraryManager& manager, const char* name, const char* configurationUrl, char* buffer,
                    int32_t* size, const char* uninitialisationCall, const char* bufferFreeingFunction);

} // namespace QelREVOduroruVodu

// The end of the process as a host of a loaded module (a PKCS#11 module, a
// card driver) must see it. A module registers its own exit handlers when it
// loads and starts (its static objects); exit() runs them before the
// clean-up of the library that loaded it, registered earlier. So from the
// moment the process ends no call may reach the module any more: a thread
// that comes back to it (from a PIN window, say) waits there for the process
// to go, and the ending thread's own clean-up leaves the module alone.
// Unloading only the library that holds this copy is no end of the process.
#pragma once

namespace qelwin {

// Called after a module was loaded and started: the end of the process is
// noted before that module's exit handlers run. Calls of the module already
// under way are given a moment to return first.
void WatchProcessEnd();

// True once the process is ending (exit() has begun); false while only the
// library holding this copy is being unloaded.
bool ProcessEnding();

// One call into a loaded module, from before it starts until it returns.
// Once the process is ending the call is never made: on the ending thread
// Allowed() is false, and any other thread waits here until the process is
// gone (it holds what it holds; nothing of the module is used again).
class ModuleCall {
public:
    ModuleCall();
    ~ModuleCall();
    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;

    bool Allowed() const { return m_allowed; }

private:
    bool m_allowed = true;
};

} // namespace qelwin

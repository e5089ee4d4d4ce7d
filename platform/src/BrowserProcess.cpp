/*
 * Answers whether the current process is protected and what its integrity level is by forwarding
 * to functions the hosting program exports. Each call looks its function up afresh and has a fixed
 * answer when there is none.
 */
#include "platform/BrowserProcess.h"

#include <dlfcn.h>

namespace qelwin {

namespace {

// A function the hosting program offers (not one of this module's own).
void* ProgramFunction(const char* name) {
    void* program = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (program == nullptr)
        return nullptr;
    void* function = dlsym(program, name);
    dlclose(program);
    Dl_info found{};
    Dl_info self{};
    // The lookup through the program's handle can also reach this module, so a function whose load
    // base equals this one's counts as not found.
    if (function == nullptr || dladdr(function, &found) == 0 ||
        dladdr(reinterpret_cast<void*>(&ProgramFunction), &self) == 0 || found.dli_fbase == self.dli_fbase)
        return nullptr;
    return function;
}

} // namespace

int32_t IEIsProtectedModeProcess(BOOL* isProtected) {
    using Function = int32_t (*)(int32_t*);
    auto function = reinterpret_cast<Function>(ProgramFunction("IEIsProtectedModeProcess"));
    if (function == nullptr)
        return static_cast<int32_t>(0x80004001);
    int32_t answer = 0;
    const int32_t hr = function(&answer);
    // Written even when the call fails; it is then 0 unless the program's function stored
    // something.
    if (isProtected != nullptr)
        *isProtected = answer;
    return hr;
}

bool GetProcessIntegrityLevel(DWORD& rid) {
    using Function = int32_t (*)(uint32_t*);
    auto function = reinterpret_cast<Function>(ProgramFunction("QelProcessIntegrityLevel"));
    if (function == nullptr) {
        rid = SECURITY_MANDATORY_MEDIUM_RID;
        return true;
    }
    uint32_t level = 0;
    if (function(&level) != 0)
        return false;
    rid = level;
    return true;
}

} // namespace qelwin

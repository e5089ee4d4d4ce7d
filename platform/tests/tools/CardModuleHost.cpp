// A host of a PKCS#11 module beside the card providers of the stand-ins, in
// a process of its own:
//   CardModuleHost <module> host-first|csp-first
//       the host loads the module itself (C_Initialize answering CKR_OK or
//       CKR_CRYPTOKI_ALREADY_INITIALIZED) and opens a session on its first
//       token, before or after a card CSP context lists the token's keys;
//       after the context ends the host's session must still answer.
//   CardModuleHost <module> late-call
//       opens the token's key through the smart-card key storage provider,
//       its PIN set, and keeps it; an exit handler of the host, registered
//       before the module was loaded and so run after the module's own clean
//       up, signs with it: the sign must fail without reaching the module.
// Prints what it saw; exits 0 when it was as it must be, 1 otherwise.
#include "CardModuleHost.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

CK_FUNCTION_LIST_PTR g_host = nullptr;
CK_SESSION_HANDLE g_session = CK_INVALID_HANDLE;

bool HostOpens(const char* module)
{
    void* library = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    auto getList = library != nullptr ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"))
                                      : nullptr;
    if (getList == nullptr || getList(&g_host) != CKR_OK)
        return false;
    const CK_RV started = g_host->C_Initialize(nullptr);
    std::printf("host C_Initialize 0x%lx\n", started);
    if (started != CKR_OK && started != CKR_CRYPTOKI_ALREADY_INITIALIZED)
        return false;
    CK_SLOT_ID slots[8];
    CK_ULONG count = 8;
    return g_host->C_GetSlotList(CK_TRUE, slots, &count) == CKR_OK && count > 0 &&
           g_host->C_OpenSession(slots[0], CKF_SERIAL_SESSION, nullptr, nullptr, &g_session) == CKR_OK;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[2];
    if (mode == "host-first" || mode == "csp-first")
        return HostBesideCsp(argv[1], mode == "host-first");
    if (mode == "late-call" && argc == 4)
        return LateCall(argv[3]);
    return 2;
}

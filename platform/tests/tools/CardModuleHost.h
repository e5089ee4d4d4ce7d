// The parts of CardModuleHost (the CNG and CryptoAPI declarations do not
// meet in one unit).
#pragma once

#include <p11-kit/pkcs11.h>

extern CK_FUNCTION_LIST_PTR g_host;
extern CK_SESSION_HANDLE g_session;

// The host loads the module itself and opens a session on its first token.
bool HostOpens(const char* module);
int HostBesideCsp(const char* module, bool hostFirst);
int LateCall(const char* pin);

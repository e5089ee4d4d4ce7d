// What Internet Explorer tells a control about the browser process it runs
// in. The hosting program gives the answers through functions it exports
// under these names; a program without them answers as a browser without
// Protected Mode (not implemented) at the medium integrity level.
#pragma once

#include "platform/WinTypes.h"

namespace qelwin {

constexpr DWORD SECURITY_MANDATORY_UNTRUSTED_RID = 0x0000;
constexpr DWORD SECURITY_MANDATORY_LOW_RID = 0x1000;
constexpr DWORD SECURITY_MANDATORY_MEDIUM_RID = 0x2000;

// The hosting program's "IEIsProtectedModeProcess" (int32_t(int32_t*));
// E_NOTIMPL (0x80004001) without it.
int32_t IEIsProtectedModeProcess(BOOL* isProtected);

// The last sub-authority of the process's integrity level: the hosting
// program's "QelProcessIntegrityLevel" (int32_t(uint32_t*), 0 on success),
// else SECURITY_MANDATORY_MEDIUM_RID. False when the level cannot be read.
bool GetProcessIntegrityLevel(DWORD& rid);

} // namespace qelwin

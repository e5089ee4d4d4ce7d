// The caller's logon session, to which cached PINs are bound: the audit
// session id of /proc/self/sessionid when the kernel provides one, else the
// real user id (with a marker bit, so it never equals a session id).
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

// 0 when no session can be found.
uint64_t GetCurrentLogonId();

// Replaces where the session comes from (tests simulate several sessions);
// null restores the system's.
using LogonIdSource = uint64_t (*)();
void SetLogonIdSource(LogonIdSource source);

} // namespace Core
} // namespace Tarnel

// How much a module may report before anything is allocated or asked again
// for it. A module that lies (a length of 2^62, a buffer that is always too
// small, a search that never ends) fails with the library's own exception
// instead of exhausting memory or time.
#pragma once

#include "certmgr/Pkcs11.h"

namespace QelCertMgrc {
namespace ModuleBounds {

// One value the module hands back: an attribute, a signature.
constexpr CK_ULONG kMaxValueLength = 16UL << 20;
// All values of one load of objects together (Session::LoadScope).
constexpr CK_ULONG kMaxLoadBytes = 64UL << 20;
// Slots, mechanisms, the objects one search finds.
constexpr CK_ULONG kMaxCount = 65536;
// Calls that may answer CKR_BUFFER_TOO_SMALL because the list grew.
constexpr int kMaxListRetries = 4;

// The reported length or count when within the bound; otherwise
// Exceptions::InternalError "Unhandled return value of <function>".
CK_ULONG Checked(CK_ULONG reported, CK_ULONG bound, const char* function);

} // namespace ModuleBounds
} // namespace QelCertMgrc

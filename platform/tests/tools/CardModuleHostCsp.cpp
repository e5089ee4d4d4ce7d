/*
 * Runs a card CSP context and the host's own session on one module side by side, opened in either
 * order. The context is released first, and the exit code then depends on whether the host's
 * session still answers.
 */
#include "CardModuleHost.h"

#include "platform/CryptoApiProvider.h"

#include <cstdio>

using namespace qelwin;

namespace {

// A context of the card CSP that lists the token's keys: true when it saw
// one.
bool CspLists(HCRYPTPROV& provider)
{
    if (!CryptAcquireContextA(&provider, nullptr, "TarnelCSP", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return false;
    char name[261] = {};
    DWORD length = sizeof name;
    return CryptGetProvParam(provider, PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name), &length, CRYPT_FIRST) != 0;
}

} // namespace

int HostBesideCsp(const char* module, bool hostFirst)
{
    HCRYPTPROV provider = 0;
    if (hostFirst && !HostOpens(module))
        return 1;
    if (!CspLists(provider)) {
        std::printf("the CSP context saw no key\n");
        return 1;
    }
    if (!hostFirst && !HostOpens(module))
        return 1;
    // Both sides must be open by now: the release is the event whose effect on g_session is
    // checked next.
    CryptReleaseContext(provider, 0);
    CK_SESSION_INFO info = {};
    const CK_RV rv = g_host->C_GetSessionInfo(g_session, &info);
    std::printf("host session after the context 0x%lx\n", rv);
    return rv == CKR_OK ? 0 : 1;
}


/*
 * Signs with one smart-card key twice, first in the normal run and again from an exit handler.
 * LateCall leaves the key handle open in a global, because the handler takes no arguments and runs
 * after LateCall has returned. The first sign decides the normal exit code; the handler overrides
 * it with 1 if the late sign succeeds.
 */
#include "CardModuleHost.h"

#include "platform/NCrypt.h"

#include <openssl/crypto.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qelwin;

namespace {

NCRYPT_KEY_HANDLE g_key = 0;

// The key signs a hash; its answer.
SECURITY_STATUS Sign()
{
    std::vector<uint8_t> digest(32, 0x5A), signature(512);
    BCRYPT_PKCS1_PADDING_INFO padding = {L"SHA256"};
    DWORD size = 0;
    return NCryptSignHash(g_key, &padding, digest.data(), 32, signature.data(), static_cast<DWORD>(signature.size()),
                          &size, NCRYPT_PAD_PKCS1_FLAG);
}

void SignLate()
{
    const SECURITY_STATUS status = Sign();
    std::printf("late sign 0x%x\n", static_cast<unsigned>(status));
    // _exit does not flush stdio, so the line above could be lost without this.
    std::fflush(stdout);
    // An exit handler may not call exit again; _exit is what can still change the code.
    if (status == ERROR_SUCCESS)
        _exit(1);
}

} // namespace

int LateCall(const char* pin)
{
    // OpenSSL's clean-up is registered first and so runs after this handler;
    // the module, loaded next, cleans up before it.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    std::atexit(SignLate);
    NCRYPT_PROV_HANDLE provider = 0;
    if (NCryptOpenStorageProvider(&provider, MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0) != ERROR_SUCCESS ||
        NCryptOpenKey(provider, &g_key, L"host key", AT_KEYEXCHANGE, 0) != ERROR_SUCCESS)
        return 1;
    std::u16string wide(pin, pin + std::strlen(pin));
    // The size counts the terminating NUL, in bytes: a PIN of 4 characters gives (4 + 1) * 2 = 10.
    if (NCryptSetProperty(g_key, NCRYPT_PIN_PROPERTY, reinterpret_cast<BYTE*>(wide.data()),
                          static_cast<DWORD>((wide.size() + 1) * 2), 0) != ERROR_SUCCESS)
        return 1;
    const SECURITY_STATUS status = Sign();
    std::printf("sign 0x%x\n", static_cast<unsigned>(status));
    return status == ERROR_SUCCESS ? 0 : 1;
}


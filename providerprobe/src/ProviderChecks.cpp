#include "ProviderChecks.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/CryptoApiProvider.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/SmartCardDatabase.h"
#include "platform/WinError.h"

namespace qelprobe {

using namespace qelwin;

const char kTarnelCsp[] = "TarnelCSP";

namespace {

constexpr char kCardName[] = "Qel Starcos 3 eSign";
constexpr char kBaseSmartCardCsp[] = "Microsoft Base Smart Card Crypto Provider";
constexpr DWORD kCryptDefaultContainerOptional = 0x80;
constexpr DWORD kMaxProviderNameBytes = 1024;

// A REG_SZ in two calls (size, then data); any failure gives an empty text.
std::string ReadValue(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0 ||
        size > 64 * 1024)
        return std::string();
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS)
        return std::string();
    data.resize(std::min<size_t>(size, data.size()));
    return data.substr(0, data.find('\0'));
}

// The version of a provider opened verify-only; false on any failure.
bool ProviderVersion(const std::string& name, DWORD type, DWORD& version) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, name.c_str(), type, CRYPT_VERIFYCONTEXT))
        return false;
    DWORD size = sizeof version;
    const BOOL ok = CryptGetProvParam(provider, PP_VERSION, reinterpret_cast<BYTE*>(&version), &size, 0);
    const uint32_t error = GetLastError();
    CryptReleaseContext(provider, 0);
    SetLastError(error);
    return ok != 0;
}

std::string VersionLine(const std::string& name, DWORD version) {
    return name + " (v" + std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF) + ")";
}

} // namespace

std::string RegisteredProvider() {
    const std::string key = std::string(kSmartCardDatabaseKey) + "\\" + kCardName;
    HKEY opened = nullptr;
    std::string name;
    if (RegOpenRootWrittenMachineKeyA(key.c_str(), KEY_READ, &opened) == ERROR_SUCCESS) {
        name = ReadValue(opened, "Smart Card Key Storage Provider");
        if (name.empty())
            name = ReadValue(opened, "Crypto Provider");
        RegCloseKey(opened);
    }
    return name.empty() ? kTarnelCsp : name;
}

std::string CspListing() {
    std::string lines;
    for (DWORD index = 0;; ++index) {
        DWORD type = 0;
        DWORD size = kMaxProviderNameBytes;
        std::vector<char> name(kMaxProviderNameBytes, '\0');
        if (!CryptEnumProvidersA(index, nullptr, 0, &type, name.data(), &size))
            break;
        const std::string text(name.data(), strnlen(name.data(), name.size()));
        DWORD version = 0;
        lines += (ProviderVersion(text, type, version) ? VersionLine(text, version) : text) + "\n";
    }
    return lines;
}

std::string TarnelCspTestLine() {
    DWORD version = 0;
    if (ProviderVersion(kTarnelCsp, PROV_RSA_FULL, version))
        return std::string("TEST ") + kTarnelCsp + ": *** OK ***";
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(GetLastError()));
    return std::string("TEST ") + kTarnelCsp + ": !!! ERROR " + code + " !!!";
}

bool CspTest() {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, kBaseSmartCardCsp, PROV_RSA_FULL, kCryptDefaultContainerOptional))
        return false;
    std::vector<BYTE> name(1024);
    DWORD flags = CRYPT_FIRST;
    for (;;) {
        DWORD size = static_cast<DWORD>(name.size());
        if (!CryptGetProvParam(provider, PP_ENUMCONTAINERS, name.data(), &size, flags))
            break;
        flags = CRYPT_NEXT;
    }
    CryptReleaseContext(provider, 0);
    return true;
}

} // namespace qelprobe

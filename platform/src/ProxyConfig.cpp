#include "platform/ProxyConfig.h"

#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"

#include <vector>

namespace qelwin {
namespace {

constexpr DWORD kErrorAutodetectionFailed = 12180;
constexpr DWORD kMaxText = 64 * 1024;

std::wstring StringValue(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0 || size > kMaxText)
        return std::wstring();
    std::vector<char> text(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return std::wstring();
    return Utf8ToWideLossy(std::string(text.data()));
}

DWORD DwordValue(HKEY key, const char* name)
{
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

} // namespace

bool WinHttpGetIEProxyConfigForCurrentUser(WinHttpCurrentUserIEProxyConfig& config)
{
    config = WinHttpCurrentUserIEProxyConfig();
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                  0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    config.fAutoDetect = DwordValue(key, "AutoDetect") != 0;
    config.lpszAutoConfigUrl = StringValue(key, "AutoConfigURL");
    if (DwordValue(key, "ProxyEnable") != 0)
        config.lpszProxy = StringValue(key, "ProxyServer");
    config.lpszProxyBypass = StringValue(key, "ProxyOverride");
    RegCloseKey(key);
    return true;
}

bool WinHttpGetProxyForUrl(const std::wstring&, const std::wstring&, bool, std::wstring& proxyList)
{
    proxyList.clear();
    SetLastError(kErrorAutodetectionFailed);
    return false;
}

} // namespace qelwin

// The current user's proxy configuration as WinHTTP reports it, read from
// the registry stand-in: HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings", values
// "ProxyEnable" (REG_DWORD; the proxy list counts only when nonzero),
// "ProxyServer", "ProxyOverride", "AutoConfigURL" (REG_SZ) and "AutoDetect"
// (REG_DWORD). Nothing is taken from the environment (http_proxy and the
// like).
#pragma once

#include <string>

namespace qelwin {

struct WinHttpCurrentUserIEProxyConfig {
    bool fAutoDetect = false;
    std::wstring lpszAutoConfigUrl;
    std::wstring lpszProxy;
    std::wstring lpszProxyBypass;
};

// False (ERROR_FILE_NOT_FOUND) when the key does not exist.
bool WinHttpGetIEProxyConfigForCurrentUser(WinHttpCurrentUserIEProxyConfig& config);

// Automatic proxy discovery (WPAD, configuration scripts) is not offered
// here: always false with ERROR_WINHTTP_AUTODETECTION_FAILED.
bool WinHttpGetProxyForUrl(const std::wstring& url, const std::wstring& autoConfigUrl, bool autoDetect,
                           std::wstring& proxyList);

} // namespace qelwin

#include "qelhttp/ProxySelection.h"

#include <common/LoggedUrl.h>
#include <platform/ProxyConfig.h>
#include <platform/TextConv.h>

#include <algorithm>
#include <vector>

namespace QelHttp {
namespace {

constexpr size_t kMaxListBytes = 255;

std::string Narrow(const std::wstring& text)
{
    std::string narrow = qelwin::WideToUtf8Lossy(text);
    if (narrow.size() > kMaxListBytes)
        narrow.resize(kMaxListBytes);
    return narrow;
}

std::wstring Wide(const std::string& text)
{
    return qelwin::Utf8ToWideLossy(text);
}

std::optional<std::string> Entry(const std::string& list, const std::string& key)
{
    const size_t at = list.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + key.size();
    const size_t end = list.find(';', start);
    return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A proxy list ("host:port", "http=host:port;https=host:port", entries with
// or without a scheme) as a log line shows it: each entry without the
// credentials it may carry.
std::wstring LoggedList(const std::string& list)
{
    std::wstring logged;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find_first_of("; ", start), list.size());
        std::string entry = list.substr(start, end - start);
        const size_t equals = entry.find('=');
        const size_t scheme = entry.find("://");
        size_t address = 0;
        if (equals != std::string::npos && (scheme == std::string::npos || equals < scheme))
            address = equals + 1;
        logged += Wide(entry.substr(0, address)) + qelstd::LoggedUrl(Wide(entry.substr(address)));
        if (end < list.size())
            logged += static_cast<wchar_t>(list[end]);
        start = end + 1;
    }
    return logged;
}

bool Match(const char* host, const char* pattern)
{
    // Iterative wildcard match with one back-tracking point for the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*host) {
        if (*pattern == '*') {
            star = pattern++;
            resume = host;
        } else if (*pattern == '?' || *pattern == *host) {
            ++pattern;
            ++host;
        } else if (star) {
            pattern = star + 1;
            host = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

} // namespace

std::optional<std::string> ProxyOfScheme(const std::string& list, const std::string& url)
{
    const bool https = url.compare(0, 5, "https") == 0;
    if (auto first = Entry(list, https ? "https=" : "http="))
        return first;
    return Entry(list, https ? "http=" : "https=");
}

bool BypassMatches(const std::string& host, const std::string& pattern)
{
    if (host.find('\0') != std::string::npos || pattern.find('\0') != std::string::npos)
        return host == pattern;
    return Match(host.c_str(), pattern.c_str());
}

std::string UrlHost(const std::string& url)
{
    if (url.find_first_of("\r\n") != std::string::npos)
        return url;
    size_t at = url.rfind("://");
    while (at != std::string::npos) {
        const size_t start = at + 3;
        if (start < url.size() && url[start] != '/' && url[start] != '?' && url[start] != ':') {
            const size_t end = url.find_first_of("/?:", start);
            return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        if (at == 0)
            break;
        at = url.rfind("://", at - 1);
    }
    return url;
}

std::optional<std::string> SelectProxy(const std::wstring& url, const QelCrypt2Lib::Logger& logger)
{
    auto apply = [&](const std::string& proxy) -> std::optional<std::string> {
        logger.DebugF(L"Setting proxy to %ls", LoggedList(proxy).c_str());
        return proxy;
    };
    logger.Debug(L"Detecting proxy from system config");
    qelwin::WinHttpCurrentUserIEProxyConfig config;
    const bool haveConfig = qelwin::WinHttpGetIEProxyConfigForCurrentUser(config);
    bool discover = true;
    std::wstring scriptUrl;
    if (haveConfig) {
        scriptUrl = config.lpszAutoConfigUrl;
        discover = !scriptUrl.empty() || config.fAutoDetect;
    }
    const std::string narrowUrl = qelwin::WideToUtf8Lossy(url);
    std::wstring discovered;
    if (discover && qelwin::WinHttpGetProxyForUrl(url, scriptUrl, scriptUrl.empty(), discovered) &&
        !discovered.empty()) {
        const std::string list = Narrow(discovered);
        logger.DebugF(L"Auto proxy, configuration of proxy includes %ls", LoggedList(list).c_str());
        if (list.find('=') == std::string::npos)
            return apply(list.substr(0, list.find(';')));
        return apply(ProxyOfScheme(list, narrowUrl).value_or(list));
    }
    if (!haveConfig || config.lpszProxy.empty()) {
        logger.Debug(L"There is no auto proxy and no manually configured proxy");
        return std::nullopt;
    }
    const std::string list = Narrow(config.lpszProxy);
    logger.DebugF(L"Configuration of system proxy includes %ls", LoggedList(list).c_str());
    const std::string host = UrlHost(narrowUrl);
    if (host == "localhost" || host == "127.0.0.1") {
        logger.DebugF(L"Detected localhost, not using proxy, hostname is: %ls", Wide(host).c_str());
        return std::nullopt;
    }
    const std::string bypass = Narrow(config.lpszProxyBypass);
    if (!bypass.empty()) {
        logger.DebugF(L"List of hosts where the proxy is not used: %ls", Wide(bypass).c_str());
        size_t pos = 0;
        while (true) {
            const size_t end = bypass.find(';', pos);
            const std::string entry = bypass.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (BypassMatches(host, entry)) {
                logger.DebugF(L"ProxyByPass matching: %ls with %ls", Wide(host).c_str(), Wide(entry).c_str());
                return std::nullopt;
            }
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
    }
    if (list == ":" || list == "::")
        return std::nullopt;
    if (list.find('=') == std::string::npos)
        return apply(list);
    if (auto proxy = ProxyOfScheme(list, narrowUrl))
        return apply(*proxy);
    return std::nullopt;
}

} // namespace QelHttp

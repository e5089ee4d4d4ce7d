// Choosing the proxy of one request from the current user's proxy
// configuration: automatic discovery first, then the configured list with
// its bypass rules.
#pragma once

#include <common/Logger.h>

#include <optional>
#include <string>

namespace QelHttp {

// The url's scheme entry of a list of "http=..;https=.." entries: for a url
// starting with "https" the "https=" entry first, else "http=" first. Empty
// when neither is present.
std::optional<std::string> ProxyOfScheme(const std::string& list, const std::string& url);

// A bypass entry against a host: "*" any run, "?" one character, all else
// itself, case-sensitive, the whole host consumed.
bool BypassMatches(const std::string& host, const std::string& pattern);

// The host of "scheme://host[:port][/...]"; the whole url when it has no
// such form.
std::string UrlHost(const std::string& url);

// The proxy to use for `url`, or none; logs each step at debug level.
std::optional<std::string> SelectProxy(const std::wstring& url, const QelCrypt2Lib::Logger& logger);

} // namespace QelHttp

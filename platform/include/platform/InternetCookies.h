// The user's cookie store of the WinINet stand-in: a file in libcurl's
// cookie-jar (Netscape) format, "$XDG_DATA_HOME/qel-inet/cookies.txt", as
// `curl -c` writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/UrlParts.h"

namespace qelwin {

struct InternetCookie {
    std::string domain; // without a leading dot
    bool includeSubdomains = false;
    std::string path;
    bool secure = false;
    int64_t expires = 0; // seconds since 1970; 0: a session cookie
    std::string name;
    std::string value;
    bool httpOnly = false;
};

// The cookies of the file's text: lines of seven fields separated by tabs
// (domain, include-subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry,
// name, value); "#HttpOnly_" before the domain marks an HttpOnly cookie;
// other lines that begin with "#" and empty lines are comments. A damaged
// line is skipped, the others are kept.
std::vector<InternetCookie> ParseCookieFile(const std::string& text);

// Whether the cookie goes with a request to `url` at `now` (seconds since
// 1970): its domain is the host or, with subdomains, ends the host after a
// dot (ignoring case); its path is the request path or a folder of it; a
// secure cookie goes over https only; an expired one never.
bool CookieMatches(const InternetCookie& cookie, const UrlParts& url, int64_t now);

// "$XDG_DATA_HOME/qel-inet/cookies.txt".
std::string CookieFilePath();

// The file's cookies (below a home not the process' own, reached through no
// link); none when it is missing, no regular file, or larger
// than kMaxCookieFileBytes.
std::vector<InternetCookie> ReadCookieFile(const std::string& path);
constexpr size_t kMaxCookieFileBytes = 4 * 1024 * 1024;

} // namespace qelwin

// Cookie requests of the page: a directive with "purpose" = "cookie" whose
// Base64 "content" is a call; the bridge writes the page's cookies into the
// call's first input parameter and sends it on as a "call".
#pragma once

#include <functional>
#include <string>

namespace qelax {

// Reads the cookie string of (url, name); false when there is none.
using CookieReader = std::function<bool(const std::string& url, const std::string& name, std::string& cookie)>;

// Whether the directive is a cookie request. AxException 11007 for a text
// that is no JSON, null or empty.
bool CheckPurposeCookie(const std::string& text);

// The completed call for the agent; AxException with the bridge's codes
// (11007, 11008, 11009) or std::exception for members of the wrong kind.
// Nothing is read past the first cookie that cannot be read.
std::string CompleteCookieCall(const std::string& text, const CookieReader& readCookie);

} // namespace qelax

// InternetGetCookieEx of the WinINet stand-in.
#include <cstring>
#include <ctime>

#include "platform/InternetCookies.h"
#include "platform/LastError.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "platform/WinInet.h"

namespace qelwin {

bool InternetGetCookieEx(const std::wstring& url, const std::wstring& name, wchar_t* data, DWORD* size, DWORD flags) {
    UrlParts parts;
    const std::optional<std::string> narrowUrl = WideToUtf8(url);
    const std::optional<std::string> narrowName = WideToUtf8(name);
    if (size == nullptr || !narrowUrl || !narrowName || !SplitUrl(*narrowUrl, parts) ||
        (parts.scheme != "http" && parts.scheme != "https")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::string joined;
    for (const InternetCookie& cookie : ReadCookieFile(CookieFilePath())) {
        if ((cookie.httpOnly && !(flags & INTERNET_COOKIE_HTTPONLY)) ||
            (!narrowName->empty() && cookie.name != *narrowName) || !CookieMatches(cookie, parts, now))
            continue;
        if (!joined.empty())
            joined += "; ";
        joined += cookie.name + "=" + cookie.value;
    }
    if (joined.empty()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return false;
    }
    const std::wstring text = Utf8ToWideLossy(joined);
    std::memset(&joined[0], 0, joined.size());
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (data == nullptr) {
        *size = needed;
        return true;
    }
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(data, text.c_str(), needed * sizeof(wchar_t));
    *size = needed - 1;
    return true;
}

} // namespace qelwin

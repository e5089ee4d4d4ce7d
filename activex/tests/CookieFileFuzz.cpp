// The cookie-file reader and the match against a URL.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/InternetCookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qelwin::UrlParts url{"https://www.name.cz/app/x", "https", "www.name.cz", "/app/x"};
    for (const qelwin::InternetCookie& cookie : qelwin::ParseCookieFile(text))
        qelwin::CookieMatches(cookie, url, 1000);
    return 0;
}

#include "common/LoggedUrl.h"

namespace qelstd {

std::wstring LoggedUrl(const std::wstring& url)
{
    const size_t scheme = url.find(L"://");
    const size_t hostStart = scheme == std::wstring::npos ? 0 : scheme + 3;
    const size_t hostEnd = url.find_first_of(L"/?#", hostStart);
    const size_t at = url.rfind(L'@', hostEnd == std::wstring::npos ? url.size() : hostEnd);
    if (at == std::wstring::npos || at < hostStart)
        return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

} // namespace qelstd

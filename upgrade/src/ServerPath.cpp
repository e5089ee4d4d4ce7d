#include "upgrade/ServerPath.h"

#include "upgrade/UpgradeText.h"

bool IsSafeServerPath(const std::wstring& path, bool folder)
{
    std::wstring rest = path;
    if (folder && !rest.empty() && rest.back() == L'/')
        rest.pop_back();
    if (rest.empty() || rest.find(L'\\') != std::wstring::npos)
        return false;
    size_t start = 0;
    while (true) {
        size_t slash = rest.find(L'/', start);
        std::wstring part = rest.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        if (slash == std::wstring::npos)
            return true;
        start = slash + 1;
    }
}

std::wstring SafeListPath(const std::wstring& path, bool folder)
{
    if (path.find(L'/') != std::wstring::npos)
        return std::wstring();
    const std::wstring converted = BackslashesToSlashes(path);
    return IsSafeServerPath(converted, folder) ? converted : std::wstring();
}

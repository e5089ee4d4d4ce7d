#include "maintenance/DeleteList.h"

#include <platform/TextConv.h>

#include <optional>

namespace QelMaintenance {
namespace {

constexpr unsigned kDeleteListCodePage = 852;

// A line of the list as a relative path with "/" between its parts.
std::optional<std::wstring> Entry(const std::string& line)
{
    const std::optional<std::string> utf8 = qelwin::CodePageToUtf8(line, kDeleteListCodePage);
    if (!utf8)
        return std::nullopt;
    const std::optional<std::wstring> wide = qelwin::Utf8ToWide(*utf8);
    if (!wide || !IsInsideRelativePath(*wide))
        return std::nullopt;
    std::wstring path = *wide;
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}

} // namespace

bool IsInsideRelativePath(const std::wstring& path)
{
    if (path.empty() || path[0] == L'\\' || path[0] == L'/' || path.find(L'\0') != std::wstring::npos ||
        (path.size() >= 2 && path[1] == L':'))
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = path.size();
        if (path.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

DeleteListError ParseDeleteList(const std::string& bytes, std::vector<std::wstring>& files,
                                std::vector<std::wstring>& folders)
{
    files.clear();
    folders.clear();
    // The entries are counted first: a list of many short lines takes
    // their room once, not twice while a vector grows.
    size_t counts[2] = {0, 0};
    bool fileSection = true;
    size_t start = 0;
    for (size_t end = bytes.find('\n'); end != std::string::npos; start = end + 1, end = bytes.find('\n', start)) {
        const bool empty = end == start || (end == start + 1 && bytes[start] == '\r');
        if (empty)
            fileSection = false;
        else
            ++counts[fileSection ? 0 : 1];
    }
    files.reserve(counts[0]);
    folders.reserve(counts[1]);
    fileSection = true;
    start = 0;
    for (size_t end = bytes.find('\n'); end != std::string::npos; start = end + 1, end = bytes.find('\n', start)) {
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            fileSection = false;
            continue;
        }
        const std::optional<std::wstring> entry = Entry(line);
        if (!entry)
            return fileSection ? DeleteListError::FileLine : DeleteListError::FolderLine;
        (fileSection ? files : folders).push_back(*entry);
    }
    return DeleteListError::None;
}

} // namespace QelMaintenance

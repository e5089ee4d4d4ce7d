/*
 * Converts text between UTF-8 and wide strings, turning a failed conversion into a log line and a
 * result code, and rewrites path separators and version numbers as text.
 */
#include "upgrade/UpgradeText.h"

#include <algorithm>

#include "platform/TextConv.h"
#include "upgrade/ResultCodes.h"
#include "upgrade/UpgradeLog.h"

int32_t Utf8ToWide(const std::string& text, std::wstring& out)
{
    std::optional<std::wstring> wide = qelwin::Utf8ToWide(text);
    if (!wide) {
        WriteLog(QELUPGR_LOG_ERROR, L"Nezdařil se převod textu z UTF-8 do wchar.");
        return QELUPGR_ERR_TEXT_CONVERSION;
    }
    // Assigned only after the check above, so a failed conversion leaves the caller's string as it
    // was.
    out = std::move(*wide);
    return QELUPGR_OK;
}

int32_t WideToUtf8(const std::wstring& text, std::string& out)
{
    std::optional<std::string> narrow = qelwin::WideToUtf8(text);
    if (!narrow) {
        WriteLog(QELUPGR_LOG_ERROR, L"Nezdařil se převod textu z wchar do UTF-8.");
        return QELUPGR_ERR_TEXT_CONVERSION;
    }
    out = std::move(*narrow);
    return QELUPGR_OK;
}

std::wstring SlashesToBackslashes(const std::wstring& path)
{
    std::wstring result = path;
    std::replace(result.begin(), result.end(), L'/', L'\\');
    return result;
}

std::wstring BackslashesToSlashes(const std::wstring& path)
{
    std::wstring result = path;
    std::replace(result.begin(), result.end(), L'\\', L'/');
    return result;
}

std::wstring VersionToText(const std::vector<uint32_t>& version)
{
    std::wstring text;
    for (size_t i = 0; i < version.size(); ++i) {
        // The dot goes before every number but the first: {1, 2, 3} gives 1.2.3, and an empty
        // version gives an empty text.
        if (i)
            text += L'.';
        text += std::to_wstring(version[i]);
    }
    return text;
}

/*
 * Supplies the log texts and the result copying that the exports share around RunExport. Arguments
 * are turned into text for entry lines, results are copied out and logged, and codes get their
 * message from the client signing library.
 */
#include "ExportFrame.h"

#include "ContentStore.h"
#include "ExtText.h"
#include "OutBuffer.h"
#include "QelPennonDll.h"

#include <cstring>

namespace QelPennonExt {

std::wstring ErrorText(int32_t code)
{
    std::wstring text;
    // A failed lookup may have left something in `text`; clearing it keeps the promise of an empty
    // result.
    if (QelPennonDll::Instance().GetErrorMessage(code, 2, text) != 0)
        text.clear();
    return text;
}

std::wstring ArgumentText(const char* text)
{
    return text == nullptr ? std::wstring(L"null") : ToWide(text, "UTF-8");
}

std::wstring ContentArgumentText(const char* content)
{
    if (content == nullptr)
        return L"null";
    if (IsContentId(content))
        return ToWide(content, "UTF-8");
    // Only the length of data reaches the log: 5000 characters of base64 appear as "5000".
    return NumberToWide(std::strlen(content));
}

std::wstring ShortResponse(const std::string& text)
{
    constexpr size_t kShown = 256;
    // The limit counts bytes of the narrow text, before widening: 256 are shown whole, 257 are
    // cut.
    if (text.size() <= kShown)
        return ToWide(text, "char");
    return ToWide(text.substr(0, kShown), "char") + L"...";
}

int32_t CopyResponse(const wchar_t* name, const std::string& text, char** out)
{
    const NamedLogger& logger = ExtensionLogger();
    const int32_t status = CopyOut(text, out);
    if (status != 0)
        logger.Error(L"copy string error");
    else if (logger.IsInfoEnabled())
        logger.InfoF(L"%ls: response %ls", name, ToWide(text, "char").c_str());
    return status;
}

void LogOvkxException(const OvkxException& error)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsErrorEnabled())
        logger.ErrorF(L"error: %ls %ls", error.GetErrorDescription().c_str(), error.GetErrorMessage().c_str());
}

} // namespace QelPennonExt

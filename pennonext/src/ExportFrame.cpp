#include "ExportFrame.h"

#include "ContentStore.h"
#include "ExtText.h"
#include "QelPennonDll.h"

#include <cstring>

namespace QelPennonExt {

std::wstring ErrorText(int32_t code)
{
    std::wstring text;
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
    return NumberToWide(std::strlen(content));
}

std::wstring ShortResponse(const std::string& text)
{
    constexpr size_t kShown = 256;
    if (text.size() <= kShown)
        return ToWide(text, "char");
    return ToWide(text.substr(0, kShown), "char") + L"...";
}

void LogOvkxException(const OvkxException& error)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsErrorEnabled())
        logger.ErrorF(L"error: %ls %ls", error.GetErrorDescription().c_str(), error.GetErrorMessage().c_str());
}

} // namespace QelPennonExt

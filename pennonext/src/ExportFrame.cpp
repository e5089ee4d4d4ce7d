#include "ExportFrame.h"

#include "QelPennonDll.h"

namespace QelPennonExt {

std::wstring ErrorText(int32_t code)
{
    std::wstring text;
    if (QelPennonDll::Instance().GetErrorMessage(code, 2, text) != 0)
        text.clear();
    return text;
}

void LogOvkxException(const OvkxException& error)
{
    const NamedLogger& logger = ExtensionLogger();
    if (logger.IsErrorEnabled())
        logger.ErrorF(L"error: %ls %ls", error.GetErrorDescription().c_str(), error.GetErrorMessage().c_str());
}

} // namespace QelPennonExt

#include "common/WideText.h"

#include "platform/TextConv.h"

namespace qelstd {

std::wstring Utf8ToWideUpToNul(const std::string& utf8)
{
    std::wstring text = qelwin::Utf8ToWide(utf8).value_or(std::wstring());
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    return text;
}

} // namespace qelstd

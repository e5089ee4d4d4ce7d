#include "common/LoggedText.h"

#include <platform/TextConv.h>

#include <cwchar>

namespace qelstd {

std::wstring LoggedText(const std::string& bytes, size_t maxBytes)
{
    const std::wstring text = qelwin::Utf8ToWideLossy(bytes.substr(0, maxBytes));
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'\r': out += L"\\r"; continue;
        case L'\n': out += L"\\n"; continue;
        case L'\t': out += L"\\t"; continue;
        case L'\\': out += L"\\\\"; continue;
        default: break;
        }
        wchar_t escaped[8];
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            std::swprintf(escaped, 8, L"\\x%02X", static_cast<unsigned>(c));
        else if (c == 0x2028 || c == 0x2029)
            std::swprintf(escaped, 8, L"\\u%04X", static_cast<unsigned>(c));
        else {
            out += c;
            continue;
        }
        out += escaped;
    }
    return out;
}

} // namespace qelstd

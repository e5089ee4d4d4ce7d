#include "profiles/ProfileTexts.h"

#include "core/ConfigGlobal.h"

namespace Tarnel {
namespace Core {

int WordLanguage()
{
    const int language = GetConfigGlobal().GetLanguage();
    return language < 0 || language > 2 ? 0 : language;
}

std::string CutText(const std::string& text, size_t bytes, bool utf8)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    while (utf8 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace Core
} // namespace Tarnel

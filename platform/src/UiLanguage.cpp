#include "platform/UiLanguage.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qelwin {
namespace {

struct LanguageId {
    const char* code;
    uint16_t langId;
};

// Primary languages with their default sublanguage.
constexpr LanguageId kLanguages[] = {
    {"en", 0x0409}, {"cs", 0x0405}, {"sk", 0x041B}, {"de", 0x0407}, {"fr", 0x040C},
    {"pl", 0x0415}, {"hu", 0x040E}, {"it", 0x0410}, {"es", 0x0C0A}, {"ru", 0x0419},
    {"uk", 0x0422},
};

std::string LocaleName(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return std::string();
}

uint16_t LangIdOf(const std::string& locale)
{
    const std::string code = locale.substr(0, locale.find_first_of("_.@"));
    for (const LanguageId& l : kLanguages)
        if (code == l.code)
            return l.langId;
    return 0;
}

} // namespace

uint16_t UserDefaultUILanguage() { return LangIdOf(LocaleName("LC_MESSAGES")); }

uint16_t UserDefaultLangID() { return LangIdOf(LocaleName("LC_CTYPE")); }

} // namespace qelwin

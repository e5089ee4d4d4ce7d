/*
 * Reads the "Global" section: user language, log file, version and customer code. A language set
 * in the file wins over the system's, and ResolveLanguage then maps it to one of three text
 * indexes. Values outside the known sets are replaced, not reported.
 */
#include "core/ConfigGlobal.h"

#include "platform/UiLanguage.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr const char* kSection = "Global";
constexpr uint16_t kEnglishUs = 0x0409;

// Load turns a code that is not listed here into 0, so a new customer code must be added to this
// test to take effect.
bool IsKnownCustomerCode(int32_t code)
{
    return code == 0 || code == 14913 || code == 28497 || code == 36251 || code == 42675;
}

} // namespace

void ConfigGlobal::ResolveLanguage(uint16_t& langId, int& languageIndex)
{
    // The low ten bits hold the primary language, so regional variants share a case: 0x0809 gives
    // 0x09 and keeps its own id with index 0, whereas 0x0407 gives 0x07, matches no case and
    // becomes 0x0409.
    switch (langId & 0x3FF) {
    case 0x05:
        languageIndex = 1;
        break;
    case 0x09:
        languageIndex = 0;
        break;
    case 0x1B:
        languageIndex = 2;
        break;
    default:
        langId = kEnglishUs;
        languageIndex = 0;
        break;
    }
}

void ConfigGlobal::Load(ModuleHandle module)
{
    ConfigBase::Load(module);

    uint16_t langId = static_cast<uint16_t>(ReadInt(kSection, "LangID", 0) & 0xFFFF);
    // Zero means no language is configured; the UI language is asked first, the user's locale
    // second.
    if (langId == 0)
        langId = qelwin::UserDefaultUILanguage();
    if (langId == 0)
        langId = qelwin::UserDefaultLangID();
    int index = 0;
    ResolveLanguage(langId, index);
    m_langId = langId;
    m_language = index;

    const std::string& ini = GetIniPath();
    const size_t slash = ini.find_last_of('/');
    const std::string defaultLog = (slash == std::string::npos ? ini : ini.substr(0, slash + 1)) + "Tarnel.log";
    m_logFile = ReadString(kSection, "LogFile", defaultLog);
    m_version = ReadString(kSection, "Version", "-");

    const int32_t code = ReadInt(kSection, "CustomerCode", 0);
    m_customerCode = IsKnownCustomerCode(code) ? code : 0;
}

ConfigGlobal& GetConfigGlobal()
{
    static ConfigGlobal instance;
    return instance;
}

} // namespace Core
} // namespace Tarnel

// The [Global] section of Tarnel.ini: language, log file, version and
// customer code.
#pragma once

#include <cstdint>
#include <string>

#include "core/ConfigBase.h"

namespace Tarnel {
namespace Core {

class ConfigGlobal : public ConfigBase {
public:
    void Load(ModuleHandle module) override;

    uint16_t GetLangID() const { return m_langId; }
    // 0 English, 1 Czech, 2 Slovak.
    int GetLanguage() const { return m_language; }
    const char* GetLogFile() const { return m_logFile.c_str(); }
    const char* GetVersion() const { return m_version.c_str(); }
    int GetCustomerCode() const { return m_customerCode; }

    // Language index of a Windows language identifier; other languages give
    // English (LangID 1033, index 0).
    static void ResolveLanguage(uint16_t& langId, int& languageIndex);

private:
    uint16_t m_langId = 0;
    int32_t m_language = 0;
    std::string m_logFile;
    std::string m_version;
    int32_t m_customerCode = 0;
};

// The process-wide [Global] settings.
ConfigGlobal& GetConfigGlobal();

} // namespace Core
} // namespace Tarnel

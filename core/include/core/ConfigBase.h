// Finds Tarnel.ini for a module and reads keys from it. The card drivers'
// own configuration sections derive from this class as well.
#pragma once

#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace Tarnel {
namespace Core {

// A module is named by any address inside it (the Windows module handle).
using ModuleHandle = const void*;

class ConfigBase {
public:
    static constexpr size_t kMaxPath = 259;

    ConfigBase() = default;
    virtual ~ConfigBase();

    // Finds the ini file: "Tarnel.ini" beside the module when that file can
    // be read, else "<ProgramData>/Qel Tarnel/Tarnel.ini" (which need not
    // exist). Derived classes call this first, then read their section.
    virtual void Load(ModuleHandle module);

    // Empty until Load has run or when no usable location was found.
    const std::string& GetIniPath() const { return m_iniPath; }

protected:
    int32_t ReadInt(const char* section, const char* key, int32_t defaultValue) const;
    bool ReadBool(const char* section, const char* key, bool defaultValue) const;
    std::string ReadString(const char* section, const char* key, const std::string& defaultValue) const;

private:
    std::string m_iniPath;
    IniFile m_ini;
};

} // namespace Core
} // namespace Tarnel

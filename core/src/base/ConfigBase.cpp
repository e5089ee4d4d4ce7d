#include "core/ConfigBase.h"

#include <cerrno>
#include <unistd.h>

#include "core/CoreLog.h"
#include "platform/Folders.h"
#include "platform/ModulePath.h"
#include "platform/RegularFile.h"

namespace Tarnel {
namespace Core {
namespace {

constexpr const char* kIniName = "Tarnel.ini";
constexpr const char* kProduct = "Qel Tarnel";

bool IsReadableFile(const std::string& path)
{
    const int fd = qelwin::OpenRegularFile(path);
    if (fd < 0) {
        if (errno == qelwin::kNotRegularFile)
            CoreLogError(GetCoreLogTarget(), "ConfigBase: %s is not a regular file, not used", path.c_str());
        return false;
    }
    ::close(fd);
    return true;
}

void LoadIni(IniFile& ini, const std::string& path)
{
    if (!ini.LoadFile(path) && errno == qelwin::kNotRegularFile)
        CoreLogError(GetCoreLogTarget(), "IniFile: %s is not a regular file, not read", path.c_str());
}

} // namespace

ConfigBase::~ConfigBase() = default;

void ConfigBase::Load(ModuleHandle module)
{
    m_iniPath.clear();
    m_ini = IniFile();

    const std::string moduleDir = module ? qelwin::ModuleDirectoryOf(module) : std::string();
    if (!moduleDir.empty()) {
        const std::string beside = moduleDir + "/" + kIniName;
        if (beside.size() <= kMaxPath && IsReadableFile(beside)) {
            m_iniPath = beside;
            LoadIni(m_ini, m_iniPath);
            return;
        }
    }
    const std::string shared = qelwin::ProductDataFolder(kProduct) + "/" + kIniName;
    if (shared.size() > kMaxPath)
        return;
    m_iniPath = shared;
    LoadIni(m_ini, m_iniPath);
}

int32_t ConfigBase::ReadInt(const char* section, const char* key, int32_t defaultValue) const
{
    return m_ini.GetInt(section, key, defaultValue);
}

bool ConfigBase::ReadBool(const char* section, const char* key, bool defaultValue) const
{
    return m_ini.GetInt(section, key, defaultValue ? 1 : 0) == 1;
}

std::string ConfigBase::ReadString(const char* section, const char* key, const std::string& defaultValue) const
{
    return m_ini.GetString(section, key, defaultValue);
}

} // namespace Core
} // namespace Tarnel

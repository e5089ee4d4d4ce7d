#include "maintenance/VersionLogger.h"
#include "maintenance/TextFunctions.h"

#include <platform/FileVersion.h>
#include <platform/TextConv.h>

#include <string>

namespace QelMaintenance {

VersionLogger::VersionLogger() : m_log(L"VersionLogger") {}

void VersionLogger::LogVersionInfo() const
{
    if (!m_log.IsDebugEnabled())
        return;
    qelwin::FileVersionInfo version;
    qelwin::ReadFileVersionNote(qelwin::WideToUtf8Lossy(GetModuleFilename()), version);
    const std::wstring text = std::to_wstring(version.file[0]) + L"." + std::to_wstring(version.file[1]) + L"." +
                              std::to_wstring(version.file[2]) + L"." + std::to_wstring(version.file[3]);
    m_log.Debug(L"Version info ...");
    m_log.Debug(L"Build date: %ls", CharToWide(__DATE__).c_str());
    m_log.Debug(L"Build time: %ls", CharToWide(__TIME__).c_str());
    m_log.Debug(L"Version: %ls", text.c_str());
}

} // namespace QelMaintenance

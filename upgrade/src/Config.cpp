#include "upgrade/Config.h"

namespace {

constexpr size_t kLongestName = 32;

template <typename Text>
Text WithSeparator(Text folder)
{
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

int StoreName(std::string& field, uint32_t& flags, uint32_t flag, const std::string& value)
{
    if (value.empty() || value.size() > kLongestName)
        return 0;
    field = value;
    flags |= flag;
    return 1;
}

template <typename Text>
int StoreText(Text& field, uint32_t& flags, uint32_t flag, const Text& value)
{
    if (value.empty())
        return 0;
    field = value;
    flags |= flag;
    return 1;
}

} // namespace

Config::Config() : loadedFlags(0), lang(JazykCesky), runAsAdmin(0) {}

Config& Config::operator=(const Config& other)
{
    if (this != &other) {
        clientApp = other.clientApp;
        distroID = other.distroID;
        address = other.address;
        agentName = other.agentName;
        programPath = other.programPath;
        dllPath = other.dllPath;
        downloadPath = other.downloadPath;
        logFilename = other.logFilename;
        executeFilename = other.executeFilename;
        relaxNGPath = other.relaxNGPath;
        loadedFlags = other.loadedFlags;
        version = other.version;
        lang = other.lang;
        runAsAdmin = other.runAsAdmin;
        transferLimits = other.transferLimits;
    }
    return *this;
}

int Config::setClientApp(const std::string& value) { return StoreName(clientApp, loadedFlags, 0x1, value); }
int Config::setDistroID(const std::string& value) { return StoreName(distroID, loadedFlags, 0x2, value); }
int Config::setAddress(const std::string& value) { return StoreText(address, loadedFlags, 0x4, value); }
int Config::setAgentName(const std::wstring& value) { return StoreText(agentName, loadedFlags, 0x8, value); }
int Config::setAgentName(const wchar_t* value) { return value ? setAgentName(std::wstring(value)) : 0; }

int Config::setProgramPath(const std::wstring& value)
{
    return value.empty() ? 0 : StoreText(programPath, loadedFlags, 0x10, WithSeparator(value));
}
int Config::setProgramPath(const wchar_t* value) { return value ? setProgramPath(std::wstring(value)) : 0; }

int Config::setDllPath(const std::wstring& value)
{
    return value.empty() ? 0 : StoreText(dllPath, loadedFlags, 0x80, WithSeparator(value));
}
int Config::setDllPath(const wchar_t* value) { return value ? setDllPath(std::wstring(value)) : 0; }

int Config::setDownloadPath(const std::wstring& value)
{
    return value.empty() ? 0 : StoreText(downloadPath, loadedFlags, 0x40, WithSeparator(value));
}
int Config::setDownloadPath(const wchar_t* value) { return value ? setDownloadPath(std::wstring(value)) : 0; }

int Config::setLogFilename(const std::wstring& value)
{
    uint32_t unused = 0;
    return StoreText(logFilename, unused, 0, value);
}
int Config::setLogFilename(const wchar_t* value) { return value ? setLogFilename(std::wstring(value)) : 0; }

int Config::setExecuteFilename(const std::wstring& value)
{
    uint32_t unused = 0;
    return StoreText(executeFilename, unused, 0, value);
}
int Config::setExecuteFilename(const wchar_t* value) { return value ? setExecuteFilename(std::wstring(value)) : 0; }

int Config::setRelaxNGPath(const std::string& value)
{
    return value.empty() ? 0 : StoreText(relaxNGPath, loadedFlags, 0x200, WithSeparator(value));
}

int Config::setVersion(const std::vector<uint32_t>& value)
{
    return StoreText(version, loadedFlags, 0x20, value);
}

int Config::setLang(Jazyk value)
{
    if (value < JazykCesky || value > JazykAnglicky)
        return 0;
    lang = value;
    loadedFlags |= 0x100;
    return 1;
}

void Config::setRunAsAdmin(int32_t value) { runAsAdmin = value; }

int Config::setTransferLimits(const TransferLimits& value)
{
    if (value.connectMs <= 0 || value.stallMs <= 0 || value.exchangeMs <= 0 || value.answerBytes == 0 ||
        value.entryBytes == 0 || value.archiveBytes == 0)
        return 0;
    transferLimits = value;
    return 1;
}

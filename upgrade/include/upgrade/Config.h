// How a host describes itself to the upgrade library: its name towards the
// update service, the service's address, the installed version and the
// folders the library may use. Folder fields end with "/" once set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upgrade/TransferLimits.h"

#define QELUPGR_EXPORT __attribute__((visibility("default")))

enum Jazyk : int32_t { JazykCesky = 0, JazykSlovensky = 1, JazykAnglicky = 2 };

class QELUPGR_EXPORT Config {
public:
    static constexpr uint32_t kAllLoaded = 0x3FF;

    Config();
    Config& operator=(const Config& other);
    Config(const Config& other) = default;

    // Each returns 1 when it stored the value, 0 when it refused it.
    int setClientApp(const std::string& value);
    int setDistroID(const std::string& value);
    int setAddress(const std::string& value);
    int setAgentName(const std::wstring& value);
    int setAgentName(const wchar_t* value);
    int setProgramPath(const std::wstring& value);
    int setProgramPath(const wchar_t* value);
    int setDllPath(const std::wstring& value);
    int setDllPath(const wchar_t* value);
    int setDownloadPath(const std::wstring& value);
    int setDownloadPath(const wchar_t* value);
    int setLogFilename(const std::wstring& value);
    int setLogFilename(const wchar_t* value);
    int setExecuteFilename(const std::wstring& value);
    int setExecuteFilename(const wchar_t* value);
    int setRelaxNGPath(const std::string& value);
    int setVersion(const std::vector<uint32_t>& value);
    int setLang(Jazyk value);
    void setRunAsAdmin(int32_t value);
    // Refused when a time or a size is not above 0.
    int setTransferLimits(const TransferLimits& value);

    std::string getClientApp() const { return clientApp; }
    std::string getDistroID() const { return distroID; }
    std::string getAddress() const { return address; }
    std::string getRelaxNGPath() const { return relaxNGPath; }
    std::wstring getAgentName() const { return agentName; }
    std::wstring getProgramPath() const { return programPath; }
    std::wstring getDllPath() const { return dllPath; }
    std::wstring getDownloadPath() const { return downloadPath; }
    std::wstring getLogFilename() const { return logFilename; }
    std::wstring getExecuteFilename() const { return executeFilename; }
    const char* getAddressP() const { return address.c_str(); }
    const wchar_t* getAgentNameP() const { return agentName.c_str(); }
    const wchar_t* getProgramPathP() const { return programPath.c_str(); }
    const wchar_t* getDllPathP() const { return dllPath.c_str(); }
    const wchar_t* getDownloadPathP() const { return downloadPath.c_str(); }
    const wchar_t* getLogFilenameP() const { return logFilename.c_str(); }
    const wchar_t* getExecuteFilenameP() const { return executeFilename.c_str(); }
    const std::vector<uint32_t>* getVersion() const { return &version; }
    Jazyk getLang() const { return lang; }
    int32_t getRunAsAdmin() const { return runAsAdmin; }
    const TransferLimits& getTransferLimits() const { return transferLimits; }

    int isLoaded() const { return loadedFlags == kAllLoaded ? 1 : 0; }

private:
    std::string clientApp;
    std::string distroID;
    std::string address;
    std::wstring agentName;
    std::wstring programPath;
    std::wstring dllPath;
    std::wstring downloadPath;
    std::wstring logFilename;
    std::wstring executeFilename;
    std::string relaxNGPath;
    uint32_t loadedFlags;
    std::vector<uint32_t> version;
    Jazyk lang;
    int32_t runAsAdmin;
    TransferLimits transferLimits;
};

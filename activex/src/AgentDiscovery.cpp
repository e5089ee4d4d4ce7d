#include "activex/AgentDiscovery.h"

#include <fstream>
#include <mutex>

#include "activex/AxJson.h"
#include "activex/AxLog.h"
#include "platform/BrowserProcess.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelax {

using namespace qelwin;

const char kHostRegistryKey[] = "SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\cz.qel.qelpkiservice.host";

namespace {

// A manifest is a small JSON file; one far larger is not read.
constexpr size_t kMaxManifestBytes = 1024 * 1024;

HKEY getPredefinedKey(int root) {
    if (root == 0)
        return HKEY_CURRENT_USER;
    if (root == 1)
        return HKEY_LOCAL_MACHINE;
    AxError("getPredefinedKey: unknown registry root");
    return nullptr;
}

bool KeyExists(HKEY root, const char* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

} // namespace

bool getStringValue(std::string& value, int root, unsigned extraAccess, const std::string& key,
                    const std::string& valueName) {
    HKEY predefined = getPredefinedKey(root);
    HKEY opened = nullptr;
    if (predefined == nullptr ||
        RegOpenKeyExA(predefined, key.c_str(), 0, KEY_READ | extraAccess, &opened) != ERROR_SUCCESS) {
        AxError("getStringValue: unable to open registry key '" + key + "'");
        return false;
    }
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(opened, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) {
        if (rc == ERROR_FILE_NOT_FOUND)
            AxError("getStringValue: file not found");
        AxError("getStringValue: unable to get registry value");
        RegCloseKey(opened);
        return false;
    }
    std::string buffer(size + 1, '\0');
    DWORD read = size;
    rc = RegQueryValueExA(opened, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &read);
    RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) {
        AxError("getStringValue: unable to query value '" + valueName + "'");
        return false;
    }
    buffer.resize(std::min<size_t>(read, size));
    value = buffer.substr(0, buffer.find('\0'));
    return true;
}

bool GetManifestFilePath(std::string& manifestPath) {
    AxDebug("GetManifestFilePath: start");
    if (KeyExists(HKEY_CURRENT_USER, kHostRegistryKey)) {
        if (!getStringValue(manifestPath, 0, 0, kHostRegistryKey, "")) {
            AxError("GetManifestFilePath: unable to get default registry value from current user.");
            return false;
        }
    } else if (KeyExists(HKEY_LOCAL_MACHINE, kHostRegistryKey)) {
        if (!getStringValue(manifestPath, 1, 0, kHostRegistryKey, "")) {
            AxError("GetManifestFilePath: unable to get default registry value from local machine.");
            return false;
        }
    } else {
        AxError(std::string("GetManifestFilePath: unable to find registry key ") + kHostRegistryKey + ".");
        return false;
    }
    AxDebug(std::string("GetManifestFilePath: returning registry key: ") + kHostRegistryKey + ".");
    return true;
}

bool GetHostFilePath(std::string& hostPath, const std::string& manifestPath) {
    AxDebug("GetHostFilePath: openning manifest path a reading the file '" + manifestPath + "'");
    std::string text;
    std::ifstream file(manifestPath);
    std::string line;
    while (file && text.size() <= kMaxManifestBytes && std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text += line;
    }
    AxDebug("GetHostFilePath: manifest content: " + text);
    Json::Value manifest;
    if (text.size() > kMaxManifestBytes || !ParseJson(text, manifest) || !manifest.isObject()) {
        AxError("GetHostFilePath: unable to parse manifest from string");
        return false;
    }
    const Json::Value& member = manifest["path"];
    const std::string path = member.isString() ? member.asString() : std::string();
    if (path.empty()) {
        AxError("GetHostFilePath: 'path variable is empty'");
        return false;
    }
    AxDebug("GetHostFilePath: host path from manifest: '" + path + "'");
    if (path[0] == '/' || path.find(":\\") != std::string::npos) {
        AxDebug("GetHostFilePath: detected absoluth path. Returning previous.");
        hostPath = path;
        return true;
    }
    const size_t separator = manifestPath.find_last_of("\\/");
    if (separator == std::string::npos || separator == 0)
        return false;
    hostPath = manifestPath.substr(0, separator) + "/" + path;
    AxDebug("GetHostFilePath: detected relative path. Returning: '" + hostPath + "'.");
    return true;
}

std::vector<std::string> AgentArguments(const std::string& hostPath, const std::string& identifier) {
    return {hostPath, "--parent-window=0", "chrome-extension://" + identifier + "/"};
}

std::string AgentCommandLine(const std::string& hostPath, const std::string& identifier) {
    return "\"" + hostPath + "\" --parent-window=0 chrome-extension://" + identifier + "/";
}

bool IsProtectedModeProcess() {
    static std::mutex mutex;
    static bool known = false;
    static bool remembered = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (known)
        return remembered;
    BOOL answer = 0;
    const int32_t hr = IEIsProtectedModeProcess(&answer);
    const bool isProtected = hr == 0 && answer != 0;
    if (hr == 0 || hr == static_cast<int32_t>(0x80004001)) {
        known = true;
        remembered = isProtected;
    }
    return isProtected;
}

bool IsIEProcessIntegrityLevelLow() {
    DWORD rid = 0;
    if (!GetProcessIntegrityLevel(rid)) {
        AxError("IsIEProcessIntegrityLevelLow: some error has occured when getting Integrity Level of IE process. "
                "Returning low integrity.");
        return true;
    }
    if (rid == SECURITY_MANDATORY_LOW_RID) {
        AxDebug("IsIEProcessIntegrityLevelLow: current IE process is in low integrity level.");
        return true;
    }
    AxDebug("IsIEProcessIntegrityLevelLow: current IE process is NOT in low integrity level.");
    return false;
}

} // namespace qelax

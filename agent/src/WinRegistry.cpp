#include "agent/WinRegistry.h"
#include "agent/HostException.h"

#include <platform/Registry.h>
#include <platform/WinError.h>

#include <vector>

namespace QelREVOduroruVodu {

using namespace qelwin;

const char* const kAgentRegistryKey = "SOFTWARE\\Qel\\Qel REVOduroruVodu";

namespace {

class OpenKey {
public:
    // `security`: the machine's key as far as root alone could have written it.
    explicit OpenKey(int root, bool security = false)
    {
        const LONG status = security
                                ? RegOpenRootWrittenMachineKeyA(kAgentRegistryKey, KEY_READ, &m_key)
                                : RegOpenKeyExA(static_cast<HKEY>(WinRegistry::getPredefinedKey(root)),
                                                kAgentRegistryKey, 0, KEY_READ, &m_key);
        if (status != ERROR_SUCCESS)
            m_key = nullptr;
        m_refused = security && status == ERROR_ACCESS_DENIED;
    }
    ~OpenKey()
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return m_key; }
    // The machine's file may be written by others than root.
    bool refused() const { return m_refused; }

private:
    HKEY m_key = nullptr;
    bool m_refused = false;
};

// The value's bytes and type; false when absent.
bool QueryValue(HKEY key, const std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    const LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return false;
    data.assign(size + 1, 0);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        throw HostException(10017, "WinRegistry::getStringValue(): unable to query value " + name);
    data.resize(size);
    return true;
}

bool ReadValue(int root, const std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    OpenKey key(root);
    if (key.get() == nullptr)
        throw HostException(10017, "WinRegistry::getStringValue(): unable to open registry key: " +
                                       std::string(kAgentRegistryKey));
    return QueryValue(key.get(), name, type, data);
}

// A security setting's bytes and type; false when absent or not to be trusted.
bool ReadSecurityValue(const std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    try {
        OpenKey key(WinRegistry::LocalMachine, true);
        if (key.refused())
            LogChannel(L"WinRegistry")
                .WarnF(L"WinRegistry: the machine's registry file may be written by others than root; '%ls' is "
                       L"taken as absent",
                       W(name).c_str());
        return key.get() != nullptr && QueryValue(key.get(), name, type, data);
    } catch (const HostException&) {
        return false;
    }
}

std::string TextOf(const std::vector<BYTE>& data)
{
    return std::string(reinterpret_cast<const char*>(data.data()), data.size()).c_str();
}

} // namespace

void* WinRegistry::getPredefinedKey(int root)
{
    if (root == CurrentUser)
        return HKEY_CURRENT_USER;
    if (root == LocalMachine)
        return HKEY_LOCAL_MACHINE;
    throw HostException(10017, "WinRegistry::getPredefinedKey(): " + std::to_string(root) +
                                   " is not a member of WinRegistry::RegistryRoot enumeration");
}

bool WinRegistry::keyExists(int root)
{
    return OpenKey(root).get() != nullptr;
}

std::string WinRegistry::getStringValue(int root, const std::string& name)
{
    try {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (!ReadValue(root, name, type, data))
            return std::string();
        return TextOf(data);
    } catch (...) {
        throw HostException(10017, "WinRegistry::getStringValue(): unknown error.");
    }
}

std::string WinRegistry::getSecurityString(const std::string& name)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadSecurityValue(name, type, data))
        return std::string();
    return TextOf(data);
}

std::vector<std::string> WinRegistry::getSecurityMultiString(const std::string& name)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    std::vector<std::string> out;
    if (!ReadSecurityValue(name, type, data) || (type != REG_MULTI_SZ && type != REG_SZ))
        return out;
    std::string current;
    for (BYTE b : data) {
        if (b != 0) {
            current += static_cast<char>(b);
        } else if (!current.empty()) {
            out.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

uint32_t WinRegistry::getSecurityDword(const std::string& name, uint32_t fallback)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadSecurityValue(name, type, data) || type != REG_DWORD || data.size() != 4)
        return fallback;
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

int GetHostEnvironment()
{
    std::string text = "product";
    try {
        if (WinRegistry::keyExists(WinRegistry::CurrentUser)) {
            text = WinRegistry::getStringValue(WinRegistry::CurrentUser, "Environment");
        } else if (WinRegistry::keyExists(WinRegistry::LocalMachine)) {
            text = WinRegistry::getStringValue(WinRegistry::LocalMachine, "Environment");
        } else {
            LogChannel(L"WinRegistry")
                .WarnF(L"GetHostEnvironment: unable to find registry key: '%ls'", W(kAgentRegistryKey).c_str());
        }
    } catch (const HostException&) {
        text = "product";
    }
    if (text == "noupgrade")
        return NOUPGRADE;
    if (text == "test")
        return TEST;
    if (text == "development")
        return DEVELOPMENT;
    if (text == "tessro")
        return TESSRO;
    if (text == "varnok")
        return VARNOK;
    return PRODUCT;
}

} // namespace QelREVOduroruVodu

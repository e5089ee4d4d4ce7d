// A private user configuration folder whose registry holds the proxy
// settings a test gives.
#pragma once

#include <platform/Registry.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

class ProxyRegistry {
public:
    ProxyRegistry()
    {
        char pattern[] = "/tmp/qelhttp-test-XXXXXX";
        m_root = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }
    ~ProxyRegistry()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    ProxyRegistry(const ProxyRegistry&) = delete;
    ProxyRegistry& operator=(const ProxyRegistry&) = delete;

    void Set(bool enabled, const std::string& proxy, const std::string& bypass)
    {
        using namespace qelwin;
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        const DWORD enable = enabled ? 1 : 0;
        RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
        String(key, "ProxyServer", proxy);
        String(key, "ProxyOverride", bypass);
        RegCloseKey(key);
    }
    void Remove() { qelwin::RegDeleteTreeA(qelwin::HKEY_CURRENT_USER, kKey); }

private:
    static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    static void String(qelwin::HKEY key, const char* name, const std::string& value)
    {
        qelwin::RegSetValueExA(key, name, 0, qelwin::REG_SZ, reinterpret_cast<const qelwin::BYTE*>(value.c_str()),
                               static_cast<qelwin::DWORD>(value.size() + 1));
    }
    std::string m_root;
};

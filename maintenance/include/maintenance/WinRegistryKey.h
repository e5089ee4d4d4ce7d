// One open registry key, with the program's log lines and error codes:
// keys of HKEY_LOCAL_MACHINE, and keys in one user's hive below HKEY_USERS
// by the user's SID.
#pragma once

#include "maintenance/Logger.h"
#include "maintenance/Permissions.h"

#include <platform/Registry.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelMaintenance {

class WinRegistryKey {
public:
    static constexpr qelwin::REGSAM kRead = 0x20019;
    static constexpr qelwin::REGSAM kReadWrite = 0x2001B;
    static constexpr qelwin::REGSAM kCreate = 0x2001F;

    WinRegistryKey();
    ~WinRegistryKey();
    WinRegistryKey(const WinRegistryKey&) = delete;
    WinRegistryKey& operator=(const WinRegistryKey&) = delete;

    // Root 0 HKEY_CURRENT_USER, 1 HKEY_LOCAL_MACHINE, 2 HKEY_USERS, 3 the
    // current user's key; 100 for another number, 118 when it cannot be
    // opened. The caller closes the handle.
    qelwin::HKEY GetRootKey(int root, qelwin::REGSAM access) const;

    // HKEY_LOCAL_MACHINE keys. Each opening call first closes what the
    // object holds.
    void Open(const std::wstring& subkey, bool write);
    // 120 on failure, 123 when the key existed already (it stays open).
    void CreateKey(const std::wstring& subkey);
    void DeleteKey(const std::wstring& subkey);
    bool KeyExists(const std::wstring& subkey);

    // Keys of the user's hive: "<SID>\<subkey>" below HKEY_USERS. The
    // stand-in's registry keeps no security: `permissions` is not stored.
    void Open(const std::wstring& userSid, const std::wstring& subkey);
    // A literal subkey would otherwise take the machine key's `write` flag.
    void Open(const std::wstring& userSid, const wchar_t* subkey) { Open(userSid, std::wstring(subkey)); }
    void CreateKey(const std::wstring& userSid, const std::wstring& subkey, const Permissions* permissions);
    void DeleteKey(const std::wstring& userSid, const std::wstring& subkey);
    bool KeyExists(const std::wstring& userSid, const std::wstring& subkey);

    std::vector<std::wstring> GetSubKeyNames() const;
    std::wstring GetStringValue(const std::wstring& valueName) const;
    void SetValue(const std::wstring& valueName, uint32_t type, const uint8_t* data, uint32_t size) const;
    void SetStringValue(const std::wstring& valueName, const std::wstring& text) const;
    void DeleteValue(const std::wstring& valueName) const;

    const std::wstring& GetSubkey() const { return m_subkey; }
    void Close();

private:
    void Open(int root, const std::wstring& path, qelwin::REGSAM access);
    void CreateKey(int root, const std::wstring& path);
    void DeleteKey(int root, const std::wstring& path);
    bool KeyExists(int root, const std::wstring& path);

    qelwin::HKEY m_key = nullptr;
    std::wstring m_subkey;
    Logger m_log;
};

// The user key path "<SID>\<subkey>".
std::wstring UserKeyPath(const std::wstring& userSid, const std::wstring& subkey);

} // namespace QelMaintenance

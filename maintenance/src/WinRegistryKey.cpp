#include "maintenance/WinRegistryKey.h"
#include "maintenance/IMException.h"
#include "maintenance/TextFunctions.h"

#include <platform/LastError.h>
#include <platform/TextConv.h>

namespace QelMaintenance {
namespace {

using namespace qelwin;

int RegistryLastError()
{
    return static_cast<int>(GetLastError());
}

} // namespace

std::wstring UserKeyPath(const std::wstring& userSid, const std::wstring& subkey)
{
    return userSid + L"\\" + subkey;
}

WinRegistryKey::WinRegistryKey() : m_log(L"WinRegistryKey") {}

WinRegistryKey::~WinRegistryKey()
{
    Close();
}

void WinRegistryKey::Close()
{
    if (m_key != nullptr)
        RegCloseKey(m_key);
    m_key = nullptr;
    m_subkey.clear();
}

HKEY WinRegistryKey::GetRootKey(int root, REGSAM access) const
{
    HKEY key = nullptr;
    LONG rc;
    switch (root) {
    case 0:
    case 1:
    case 2: {
        const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
        rc = RegOpenKeyExW(roots[root], L"", 0, access, &key);
        if (rc != ERROR_SUCCESS) {
            m_log.Error(L"GetRootKey: RegOpenKeyEx failed. (returnedError: %d, lastError: %d)", static_cast<int>(rc),
                        RegistryLastError());
            ThrowIMException(118);
        }
        return key;
    }
    case 3:
        rc = RegOpenCurrentUser(access, &key);
        if (rc != ERROR_SUCCESS) {
            m_log.Error(L"GetRootKey: RegOpenCurrent failed. (returnedError: %d, lastError: %d)",
                        static_cast<int>(rc), RegistryLastError());
            ThrowIMException(118);
        }
        return key;
    default:
        m_log.Error(L"GetRootKey: bad root param. (root: %d)", root);
        ThrowIMException(100);
    }
}

void WinRegistryKey::Open(int root, const std::wstring& path, REGSAM access)
{
    Close();
    const HKEY rootKey = GetRootKey(root, access);
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(rootKey, path.c_str(), 0, access, &key);
    RegCloseKey(rootKey);
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"Open: RegOpenKeyEx failed. (returnedError: %d, lastError: %d)", static_cast<int>(rc),
                    RegistryLastError());
        ThrowIMException(118);
    }
    m_key = key;
    m_subkey = path;
}

void WinRegistryKey::CreateKey(int root, const std::wstring& path)
{
    Close();
    const HKEY rootKey = GetRootKey(root, kCreate);
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG rc = RegCreateKeyExW(rootKey, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kCreate, nullptr,
                                    &key, &disposition);
    RegCloseKey(rootKey);
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"CreateKey: RegCreateKeyEx failed. (root: %d, subkey: %ls, returnedError: %d, lastError: %d)",
                    root, path.c_str(), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(120);
    }
    m_key = key;
    m_subkey = path;
    if (disposition == REG_OPENED_EXISTING_KEY) {
        m_log.Error(L"CreateKey: Registry key already exists. (root: %d, subkey: %ls, returnedError: %d, "
                    L"lastError: %d)",
                    root, path.c_str(), 0, RegistryLastError());
        ThrowIMException(123);
    }
}

void WinRegistryKey::DeleteKey(int root, const std::wstring& path)
{
    const HKEY rootKey = GetRootKey(root, kCreate);
    const LONG rc = RegDeleteKeyExW(rootKey, path.c_str(), 0, 0);
    RegCloseKey(rootKey);
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"DeleteKey: RegDeleteKeyEx failed. (returnedError: %d, lastError: %d)", static_cast<int>(rc),
                    RegistryLastError());
        ThrowIMException(119);
    }
}

bool WinRegistryKey::KeyExists(int root, const std::wstring& path)
{
    Close();
    HKEY rootKey = nullptr;
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    if (RegOpenKeyExW(roots[root], L"", 0, kRead, &rootKey) != ERROR_SUCCESS)
        return false;
    HKEY key = nullptr;
    const bool exists = RegOpenKeyExW(rootKey, path.c_str(), 0, kRead, &key) == ERROR_SUCCESS;
    if (exists)
        RegCloseKey(key);
    RegCloseKey(rootKey);
    return exists;
}

void WinRegistryKey::Open(const std::wstring& subkey, bool write)
{
    Open(1, subkey, write ? kReadWrite : kRead);
}

void WinRegistryKey::CreateKey(const std::wstring& subkey)
{
    CreateKey(1, subkey);
}

void WinRegistryKey::DeleteKey(const std::wstring& subkey)
{
    DeleteKey(1, subkey);
}

bool WinRegistryKey::KeyExists(const std::wstring& subkey)
{
    return KeyExists(1, subkey);
}

void WinRegistryKey::Open(const std::wstring& userSid, const std::wstring& subkey)
{
    Open(2, UserKeyPath(userSid, subkey), kReadWrite);
}

void WinRegistryKey::CreateKey(const std::wstring& userSid, const std::wstring& subkey, const Permissions*)
{
    CreateKey(2, UserKeyPath(userSid, subkey));
}

void WinRegistryKey::DeleteKey(const std::wstring& userSid, const std::wstring& subkey)
{
    DeleteKey(2, UserKeyPath(userSid, subkey));
}

bool WinRegistryKey::KeyExists(const std::wstring& userSid, const std::wstring& subkey)
{
    return KeyExists(2, UserKeyPath(userSid, subkey));
}

std::vector<std::wstring> WinRegistryKey::GetSubKeyNames() const
{
    if (m_key == nullptr) {
        m_log.Error(L"GetSubKeyNames: No registry key opened.");
        ThrowIMException(124);
    }
    DWORD count = 0;
    DWORD longest = 0;
    LONG rc = RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"GetSubKeyNames: RegQueryInfoKey failed. (returnedError: %d, lastError: %d)",
                    static_cast<int>(rc), RegistryLastError());
        ThrowIMException(126);
    }
    std::vector<std::wstring> names;
    std::vector<wchar_t> buffer(longest + 1);
    for (DWORD index = 0; index < count; ++index) {
        DWORD chars = static_cast<DWORD>(buffer.size());
        rc = RegEnumKeyExW(m_key, index, buffer.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            m_log.Error(L"GetSubKeyNames: RegEnumKeyEx failed. (returnedError: %d, lastError: %d)",
                        static_cast<int>(rc), RegistryLastError());
            ThrowIMException(126);
        }
        names.emplace_back(buffer.data(), chars);
    }
    return names;
}

std::wstring WinRegistryKey::GetStringValue(const std::wstring& valueName) const
{
    if (m_key == nullptr) {
        m_log.Error(L"GetStringValue: No registry key opened.");
        ThrowIMException(124);
    }
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(m_key, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        m_log.Error(L"GetStringValue: RegQueryValueEx (first call) failed. ValueName not found. (valueName: %ls, "
                    L"returnedError: %d, lastError: %d)",
                    valueName.c_str(), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(122);
    }
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"GetStringValue: RegQueryValueEx (first call) failed. (valueName: %ls, returnedError: %d, "
                    L"lastError: %d)",
                    valueName.c_str(), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(122);
    }
    if (type != REG_SZ) {
        m_log.Error(L"GetStringValue: RegQueryValueEx (first call) failed. ValueType is not string. (valueName: "
                    L"%ls, valueType: %d, returnedError: %d, lastError: %d)",
                    valueName.c_str(), static_cast<int>(type), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(122);
    }
    // The value's bytes are UTF-16LE; room for a terminator the value may
    // lack.
    std::vector<BYTE> data(static_cast<size_t>(size) + 2, 0);
    DWORD read = size;
    rc = RegQueryValueExW(m_key, valueName.c_str(), nullptr, &type, data.data(), &read);
    if (rc != ERROR_SUCCESS || read > size) {
        m_log.Error(L"GetStringValue: RegQueryValueEx (second call) failed. (valueName: %ls, returnedError: %d, "
                    L"lastError: %d)",
                    valueName.c_str(), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(122);
    }
    const std::string bytes(reinterpret_cast<const char*>(data.data()), read & ~DWORD{1});
    std::wstring text = Utf16LeBytesToWide(bytes).value_or(std::wstring());
    const size_t nul = text.find(L'\0');
    return nul == std::wstring::npos ? text : text.substr(0, nul);
}

void WinRegistryKey::SetValue(const std::wstring& valueName, uint32_t type, const uint8_t* data, uint32_t size) const
{
    if (m_key == nullptr) {
        m_log.Error(L"SetValue: No registry key opened.");
        ThrowIMException(124);
    }
    const LONG rc = RegSetValueExW(m_key, valueName.c_str(), 0, type, data, size);
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"SetValue: RegSetValueExW failed. (valueName: %ls, valueType: %d, returnedError: %d, "
                    L"lastError: %d)",
                    valueName.c_str(), static_cast<int>(type), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(121);
    }
}

void WinRegistryKey::SetStringValue(const std::wstring& valueName, const std::wstring& text) const
{
    const size_t nul = text.find(L'\0');
    const std::string bytes = WideToUtf16LeBytes(nul == std::wstring::npos ? text : text.substr(0, nul)) +
                              std::string(2, '\0');
    SetValue(valueName, REG_SZ, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

void WinRegistryKey::DeleteValue(const std::wstring& valueName) const
{
    if (m_key == nullptr) {
        m_log.Error(L"DeleteValue: No registry key opened.");
        ThrowIMException(125);
    }
    const LONG rc = RegDeleteValueW(m_key, valueName.c_str());
    if (rc != ERROR_SUCCESS) {
        m_log.Error(L"DeleteValue: RegDeleteValueW failed. (valueName: %ls, returnedError: %d, lastError: %d)",
                    valueName.c_str(), static_cast<int>(rc), RegistryLastError());
        ThrowIMException(125);
    }
}

} // namespace QelMaintenance

#include "cardmanager/RegistryText.h"

#include <algorithm>
#include <string>

bool readRegistryText(qelwin::HKEY root, const wchar_t* subKey, qelwin::REGSAM view, const wchar_t* name,
                      QString& text)
{
    using namespace qelwin;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &bytes) ==
            ERROR_SUCCESS) {
            data.resize(std::min<size_t>(bytes / sizeof(wchar_t), data.size()));
            while (!data.empty() && data.back() == L'\0')
                data.pop_back();
            text = QString::fromStdWString(data);
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}

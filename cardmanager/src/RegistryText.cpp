/*
 * Reads one string value from the registry into a QString, in the view the caller selects. On
 * false, text is left untouched, so callers can keep a default.
 */
#include "cardmanager/RegistryText.h"

#include <string>

bool readRegistryText(qelwin::HKEY root, const char* subKey, qelwin::REGSAM view, const char* name, QString& text)
{
    using namespace qelwin;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query fetches only type and size; values that are not strings are refused before a
    // buffer is allocated.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS) {
            // The second query may report a smaller size than the first. Terminators counted in
            // the stored size are then stripped, however many there are.
            data.resize(std::min<size_t>(size, data.size()));
            while (!data.empty() && data.back() == '\0')
                data.pop_back();
            text = QString::fromStdString(data);
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}

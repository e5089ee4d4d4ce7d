#include "platform/Registrar.h"

namespace qelwin {
namespace {

bool Substitute(const std::string& text, const RegistrarReplacements& replacements, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        size_t end = text.find('%', i + 1);
        if (end == std::string::npos)
            return false;
        std::string name = text.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out += '%';
        } else {
            auto it = replacements.find(name);
            if (it == replacements.end())
                return false;
            out += it->second;
        }
        i = end;
    }
    return true;
}

// The tree with every replacement made.
bool Resolve(const std::vector<RegistrarKey>& keys, const RegistrarReplacements& replacements,
             std::vector<RegistrarKey>& out)
{
    out = keys;
    for (RegistrarKey& key : out) {
        std::string text;
        if (!Substitute(key.name, replacements, text))
            return false;
        key.name = text;
        for (RegistrarValue& value : key.values) {
            if (!Substitute(value.name, replacements, text))
                return false;
            value.name = text;
            if (!Substitute(value.text, replacements, text))
                return false;
            value.text = text;
        }
        std::vector<RegistrarKey> subkeys;
        if (!Resolve(key.subkeys, replacements, subkeys))
            return false;
        key.subkeys = std::move(subkeys);
    }
    return true;
}

LONG SetValue(HKEY key, const RegistrarValue& value)
{
    if (value.type == REG_DWORD) {
        DWORD number = value.number;
        return RegSetValueExA(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    }
    return RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          static_cast<DWORD>(value.text.size() + 1));
}

LONG Register(HKEY parent, const std::vector<RegistrarKey>& keys)
{
    for (const RegistrarKey& entry : keys) {
        if (entry.removal == RegistrarKey::Removal::ForceRemove) {
            LONG rc = RegDeleteTreeA(parent, entry.name.c_str());
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                return rc;
        }
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExA(parent, entry.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        for (const RegistrarValue& value : entry.values) {
            if (rc == ERROR_SUCCESS)
                rc = SetValue(key, value);
        }
        if (rc == ERROR_SUCCESS)
            rc = Register(key, entry.subkeys);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

LONG Unregister(HKEY parent, const std::vector<RegistrarKey>& keys)
{
    for (const RegistrarKey& entry : keys) {
        LONG rc = ERROR_SUCCESS;
        if (entry.removal == RegistrarKey::Removal::ForceRemove) {
            rc = RegDeleteTreeA(parent, entry.name.c_str());
        } else {
            HKEY key = nullptr;
            rc = RegOpenKeyExA(parent, entry.name.c_str(), 0, KEY_ALL_ACCESS, &key);
            if (rc == ERROR_SUCCESS) {
                rc = Unregister(key, entry.subkeys);
                if (entry.removal == RegistrarKey::Removal::NoRemove) {
                    for (const RegistrarValue& value : entry.values) {
                        LONG deleted = value.name.empty() ? ERROR_SUCCESS : RegDeleteValueA(key, value.name.c_str());
                        if (rc == ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND)
                            rc = deleted;
                    }
                }
                DWORD subkeys = 0;
                if (rc == ERROR_SUCCESS)
                    rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
                RegCloseKey(key);
                // A plain key goes when nothing but what was registered is left below it.
                if (rc == ERROR_SUCCESS && entry.removal == RegistrarKey::Removal::Plain && subkeys == 0)
                    rc = RegDeleteKeyA(parent, entry.name.c_str());
            }
        }
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return rc;
    }
    return ERROR_SUCCESS;
}

} // namespace

LONG ApplyRegistrar(HKEY root, const std::vector<RegistrarKey>& keys, const RegistrarReplacements& replacements,
                    bool registering)
{
    std::vector<RegistrarKey> resolved;
    if (!Resolve(keys, replacements, resolved))
        return ERROR_INVALID_PARAMETER;
    return registering ? Register(root, resolved) : Unregister(root, resolved);
}

} // namespace qelwin

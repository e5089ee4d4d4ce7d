/*
 * Holds one registry key handle and reads or writes named values through it. Open and Create close
 * the key held before, and a failure leaves the handle null; the value operations then fail, and
 * IndexedValueEnd gives 0, without a registry call. The two numeric readers share ReadSmall, which
 * checks the size before it fetches the bytes.
 */
#include "signer/CReg.h"

#include "platform/WinError.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qelwin;

bool CReg::Open(HKEY root, const std::string& subKey, bool readOnly) {
    Close();
    // The comma expression resets the handle and yields false, so a failed open leaves nothing for
    // Close to close twice.
    return RegOpenKeyExA(root, subKey.c_str(), 0, readOnly ? KEY_READ : (KEY_READ | KEY_WRITE), &key_) == 0 ||
           (key_ = nullptr, false);
}

bool CReg::Create(HKEY root, const std::string& subKey) {
    Close();
    char emptyClass[1] = {0};
    return RegCreateKeyExA(root, subKey.c_str(), 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                           &key_, nullptr) == 0 ||
           (key_ = nullptr, false);
}

void CReg::Close() {
    if (key_ != nullptr)
        RegCloseKey(key_);
    key_ = nullptr;
}

bool CReg::ReadSmall(const std::string& name, uint32_t* out, DWORD& type) {
    if (key_ == nullptr || out == nullptr)
        return false;
    DWORD size = 0;
    // This first query asks for type and size only, so a value over 4 bytes is refused before any
    // byte is copied.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != 0 || size > 4)
        return false;
    BYTE bytes[4] = {};
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, bytes, &size) != 0)
        return false;
    std::memcpy(out, bytes, size);
    return true;
}

bool CReg::QueryDWord(const std::string& name, uint32_t* out) {
    DWORD type = REG_NONE;
    return ReadSmall(name, out, type) && type == REG_DWORD;
}

bool CReg::QueryDWordAny(const std::string& name, uint32_t* out) {
    DWORD type = REG_NONE;
    return ReadSmall(name, out, type);
}

bool CReg::QueryString(const std::string& name, std::string& out) {
    if (key_ == nullptr)
        return false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != 0 || type != REG_SZ)
        return false;
    // The extra zero byte ends the text even when the value was stored without a terminator. The
    // result stops at the first zero.
    std::vector<BYTE> buffer(size + 1, 0);
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, buffer.data(), &size) != 0 || type != REG_SZ)
        return false;
    out = reinterpret_cast<const char*>(buffer.data());
    return true;
}

// A null buffer asks for the size alone, which comes back in length. A buffer that is too small
// fails, with length left at 0.
bool CReg::QueryValue(const std::string& name, uint8_t* buffer, uint32_t bufferSize, uint32_t* length) {
    if (buffer != nullptr && bufferSize > 0)
        buffer[0] = 0;
    if (length != nullptr)
        *length = 0;
    if (key_ == nullptr)
        return false;
    DWORD size = bufferSize;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, buffer, &size) != 0)
        return false;
    if (length != nullptr)
        *length = size;
    return true;
}

bool CReg::SetDWord(const std::string& name, uint32_t value) {
    return key_ != nullptr &&
           RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == 0;
}

bool CReg::SetString(const std::string& name, const std::string& text) {
    return key_ != nullptr && RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                             static_cast<DWORD>(text.size() + 1)) == 0;
}

bool CReg::DeleteValue(const std::string& name) { return key_ != nullptr && RegDeleteValueA(key_, name.c_str()) == 0; }

// One more than the highest decimal value name, or 0 if there is none: the names 0, 2 and 007 give
// 3, because a leading zero rules a name out. Ten digits can exceed 32 bits, hence the 64-bit
// result.
uint64_t CReg::IndexedValueEnd() {
    uint64_t end = 0;
    if (key_ == nullptr)
        return end;
    for (DWORD index = 0;; ++index) {
        char name[64];
        // Set again each round, because the call takes the capacity in and gives the name's length
        // out.
        DWORD chars = sizeof name;
        const LONG result = RegEnumValueA(key_, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA)
            continue; // a long name is no index
        if (result != 0)
            break;
        const std::string text(name, chars);
        if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0') ||
            text.find_first_not_of("0123456789") != std::string::npos)
            continue;
        end = std::max<uint64_t>(end, std::stoull(text) + 1);
    }
    return end;
}

// Points the smart-card key storage provider of the registry stand-in at a
// PKCS#11 module (HKLM "...\Microsoft Smart Card Key Storage Provider",
// value "Pkcs11Module"), for tests of the card CSPs and key storage, and its
// PIN window at a built module (value "PinWindowModule"). When the run is not
// root's, nothing is written and the test is recorded as skipped (see
// RootSettings.h): called in SetUp, its body does not run.
#pragma once

#include "platform/Registry.h"
#include "testsupport/RootSettings.h"

#include <string>

namespace TestSupport {

// True when the value was written or the test skips.
inline bool SetCardKeyStorageValue(const char* name, const std::string& path)
{
    if (SkipsWithoutRootSettings())
        return true;
    qelwin::HKEY key = nullptr;
    if (qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE,
                                "SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider", 0, nullptr, 0,
                                qelwin::KEY_ALL_ACCESS, nullptr, &key, nullptr) != qelwin::ERROR_SUCCESS)
        return false;
    const bool written =
        qelwin::RegSetValueExA(key, name, 0, qelwin::REG_SZ, reinterpret_cast<const qelwin::BYTE*>(path.c_str()),
                               static_cast<qelwin::DWORD>(path.size() + 1)) == qelwin::ERROR_SUCCESS;
    qelwin::RegCloseKey(key);
    return written;
}

inline bool SetCardKeyStorageModule(const std::string& modulePath)
{
    return SetCardKeyStorageValue("Pkcs11Module", modulePath);
}

// The card providers' PIN window (libQelCardPinDialog.so of the build).
inline bool SetCardPinWindowModule(const std::string& modulePath)
{
    return SetCardKeyStorageValue("PinWindowModule", modulePath);
}

} // namespace TestSupport

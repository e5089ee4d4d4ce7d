// The smart-card key storage provider: the private keys of the tokens of the
// PKCS#11 module the machine's settings name.
#pragma once

#include <memory>

#include "KeyStorage.h"

namespace qelwin {

// The machine key and value that name the module (an absolute path).
inline constexpr const char* kCardKeyStorageSettingsKey =
    "SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider";
inline constexpr const char* kCardKeyStorageModuleValue = "Pkcs11Module";

// Null when the module is not set, not an absolute path to a file, or does
// not load.
std::unique_ptr<KeyStorage> MakeCardKeyStorage();

} // namespace qelwin

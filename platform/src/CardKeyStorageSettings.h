// The machine settings of the smart-card key storage provider and the card
// CSPs over it.
#pragma once

namespace qelwin {

// The machine key, and its value that names the PKCS#11 module (an absolute
// path).
inline constexpr const char* kCardKeyStorageSettingsKey =
    "SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider";
inline constexpr const char* kCardKeyStorageModuleValue = "Pkcs11Module";

} // namespace qelwin

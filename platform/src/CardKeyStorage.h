// The smart-card key storage provider: the private keys of the tokens of the
// PKCS#11 module the machine's settings name.
#pragma once

#include <memory>

#include "CardKeyStorageSettings.h"
#include "KeyStorage.h"

namespace qelwin {

// Null when the module is not set, not an absolute path to a file, or does
// not load.
std::unique_ptr<KeyStorage> MakeCardKeyStorage();

} // namespace qelwin

// The software key storage provider: PEM private keys in the key folders.
#pragma once

#include <memory>

#include "KeyStorage.h"

namespace qelwin {

std::unique_ptr<KeyStorage> MakeSoftwareKeyStorage();

// Signs or decrypts with a private key the process holds, as CNG does for
// the padding flags and information given. Shared by every provider whose
// keys OpenSSL holds.
SECURITY_STATUS SignWithKey(EVP_PKEY* key, const void* paddingInfo, DWORD flags, const KeyBytes& hash,
                            KeyBytes& signature);
SECURITY_STATUS DecryptWithKey(EVP_PKEY* key, const void* paddingInfo, DWORD flags, const KeyBytes& input,
                               KeyBytes& output);

} // namespace qelwin

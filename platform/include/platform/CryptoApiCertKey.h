// The private key behind a certificate in our CryptoAPI stand-in: the
// provider context of the container that its key-provider property names.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

// Flags are not supported (NTE_BAD_FLAGS). No key-provider property:
// CRYPT_E_NO_KEY_PROPERTY; a container that cannot be opened: the error of
// CryptAcquireContext. The context is the caller's to release
// (`callerFreeProvider` TRUE).
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT certificate, DWORD flags, void* reserved,
                                       HCRYPTPROV* provider, DWORD* keySpec, BOOL* callerFreeProvider);

} // namespace qelwin

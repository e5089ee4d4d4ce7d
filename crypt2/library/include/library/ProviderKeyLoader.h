// Private keys of Windows key providers as OpenSSL keys: the key engine is
// configured for the provider and the key loaded by container name, as one
// unit under the process-wide key-loading lock.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>

namespace QelCrypt2Lib {

class X509Certificate;

// The key of that container; raises 101 "Cannot set up engine." when the
// provider's engine cannot be configured (CryptoAPI providers have none
// here), 101 "Cannot get engine." without an engine and 107 when the
// engine loads no key. The key runs its operations through the engine; the
// caller frees it.
EVP_PKEY* LoadProviderKey(const std::wstring& providerName, uint32_t providerType, uint32_t keySpec,
                          const std::wstring& containerName);

// Attaches the key to the certificate (a key object of its own) and frees
// the caller's reference.
void AttachPrivateKey(X509Certificate& certificate, EVP_PKEY* key);

} // namespace QelCrypt2Lib

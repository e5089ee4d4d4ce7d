// Providers, contexts and keys of our CryptoAPI stand-in, over OpenSSL.
//
// The installed software providers are "Microsoft Base Cryptographic
// Provider v1.0", "Microsoft Enhanced Cryptographic Provider v1.0",
// "Microsoft Enhanced RSA and AES Cryptographic Provider" (type 24, the
// only one with SHA-2, and the only one that lists AES, which it makes no
// key of) and "Microsoft Strong Cryptographic Provider". MD2 is absent
// everywhere; MD4 hashes (platform/CryptoApiHash.h) and DES, RC2 and RC4
// session keys (platform/CryptoApiSessionKey.h) run through OpenSSL's
// legacy provider.
//
// A key container is a PKCS#8 PEM key file named like the container in
// "<UserDataFolder>/qel-keys"; its certificate (KP_CERTIFICATE), when it
// has one, is the DER file "<container>.cer" beside it. The container's
// key answers for both key specs. Container names are plain file names.
//
// Narrow texts are UTF-8. Failures are a zero result with the thread's
// last error set (platform/LastError.h).
#pragma once

#include <string>

#include "platform/CryptoApiTypes.h"

namespace qelwin {

// The key folder.
std::string CryptKeyFolder();

BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD providerType,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);

// PP_NAME, PP_CONTAINER (texts), PP_VERSION (0x200), PP_PROVTYPE,
// PP_ENUMALGS_EX (one PROV_ENUMALGS_EX per call, CRYPT_FIRST restarts, then
// ERROR_NO_MORE_ITEMS), PP_ENUMCONTAINERS (the containers' names).
BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
// Known to no software provider: NTE_BAD_TYPE.
BOOL CryptSetProvParam(HCRYPTPROV provider, DWORD param, const BYTE* data, DWORD flags);

// Installed providers by index, and the default provider of a type.
BOOL CryptEnumProvidersA(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, char* name,
                         DWORD* nameLength);
BOOL CryptEnumProvidersW(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, WCHAR* name,
                         DWORD* nameLength);
BOOL CryptGetDefaultProviderA(DWORD providerType, DWORD* reserved, DWORD flags, char* name, DWORD* nameLength);

// The container's key (NTE_NO_KEY for a context without container).
BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key);
// A PUBLICKEYBLOB of an RSA public key (no `pubKey`), or a SIMPLEBLOB of a
// session key with the container's key that unwraps it as `pubKey`.
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD dataLength, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key);
// PUBLICKEYBLOB of an RSA key: the 20-byte header, then the modulus; a
// SIMPLEBLOB of a session key, wrapped to the RSA key `expKey`.
BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLength);
// KP_ALGID, KP_KEYLEN (bits), KP_CERTIFICATE (the container's certificate;
// SCARD_E_NO_SUCH_CERTIFICATE when it has none); a session key's
// parameters as platform/CryptoApiSessionKey.h lists them.
BOOL CryptGetKeyParam(HCRYPTKEY key, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
// KP_IV and KP_EFFECTIVE_KEYLEN of session keys; nothing can be set on RSA
// keys: NTE_BAD_TYPE.
BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags);
BOOL CryptDestroyKey(HCRYPTKEY key);

} // namespace qelwin

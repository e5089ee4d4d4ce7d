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
// "<UserDataFolder>/qel-keys" (an empty file while it holds no key yet); its
// certificate (KP_CERTIFICATE), when it has one, is the DER file
// "<container>.cer" beside it, and a key that may be exported has the empty
// file "<container>.exportable" beside it. The container's key answers for
// both key specs. Container names are plain file names.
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
// The same with UTF-16 names. CRYPT_NEWKEYSET creates an empty container
// (NTE_EXISTS when there is one), CRYPT_DELETEKEYSET removes it with its
// files and hands back no handle; CRYPT_SILENT and
// CRYPT_DEFAULT_CONTAINER_OPTIONAL are accepted (no provider shows UI).
BOOL CryptAcquireContextW(HCRYPTPROV* provider, const WCHAR* container, const WCHAR* providerName,
                          DWORD providerType, DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags);

// PP_NAME, PP_CONTAINER (texts), PP_VERSION (0x200), PP_PROVTYPE,
// PP_ENUMALGS_EX (one PROV_ENUMALGS_EX per call, CRYPT_FIRST restarts, then
// ERROR_NO_MORE_ITEMS), PP_ENUMCONTAINERS (the containers' names).
BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
// Known to no software provider: NTE_BAD_TYPE.
BOOL CryptSetProvParam(HCRYPTPROV provider, DWORD param, const BYTE* data, DWORD flags);

// Installed providers by index, and the default provider of a type: the
// "Name" of the machine's key
// "SOFTWARE\Microsoft\Cryptography\Defaults\Provider Types\Type <nnn>"
// (the type in three digits); without that key
// the system's defaults as installed ("Microsoft Strong Cryptographic
// Provider" for PROV_RSA_FULL, "Microsoft Enhanced RSA and AES Cryptographic
// Provider" for PROV_RSA_AES); a key without a name is no default
// (NTE_PROV_TYPE_NOT_DEF).
BOOL CryptEnumProvidersA(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, char* name,
                         DWORD* nameLength);
BOOL CryptEnumProvidersW(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, WCHAR* name,
                         DWORD* nameLength);
BOOL CryptGetDefaultProviderA(DWORD providerType, DWORD* reserved, DWORD flags, char* name, DWORD* nameLength);

// The container's key (NTE_NO_KEY for a context without container).
BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key);
// CryptGenKey (platform/CryptoApiSessionKey.h) of AT_KEYEXCHANGE,
// AT_SIGNATURE or an RSA ALG_ID makes an RSA key pair in the context's
// container: the modulus bits in the upper 16 bits of `flags` (0: 2048),
// CRYPT_EXPORTABLE. NTE_EXISTS when the container holds a key,
// NTE_BAD_KEYSET for a context without container.
// A second handle of the same key (ERROR_CALL_NOT_IMPLEMENTED on a scripted
// CSP that says so).
BOOL CryptDuplicateKey(HCRYPTKEY key, DWORD* reserved, DWORD flags, HCRYPTKEY* duplicate);
// A PUBLICKEYBLOB of an RSA public key (no `pubKey`); a PRIVATEKEYBLOB
// ("RSA2") stored as the context's container key, CRYPT_EXPORTABLE as
// above (NTE_EXISTS when the container holds a key, NTE_BAD_DATA for a blob
// shorter than its bit length asks); or a SIMPLEBLOB of a session key with
// the container's key that unwraps it as `pubKey`.
BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD dataLength, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key);
// PUBLICKEYBLOB of an RSA key: the 20-byte header, then the modulus;
// PRIVATEKEYBLOB of an exportable container key (NTE_BAD_KEY_STATE
// otherwise); a SIMPLEBLOB of a session key, wrapped to the RSA key `expKey`.
BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLength);
// KP_ALGID, KP_KEYLEN (bits), KP_CERTIFICATE (the container's certificate;
// SCARD_E_NO_SUCH_CERTIFICATE when it has none); a session key's
// parameters as platform/CryptoApiSessionKey.h lists them.
BOOL CryptGetKeyParam(HCRYPTKEY key, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
// KP_IV and KP_EFFECTIVE_KEYLEN of session keys; KP_CERTIFICATE of a
// container key: a DER certificate stored beside it (NTE_BAD_DATA when it
// is none), a null `data` removes it. Anything else: NTE_BAD_TYPE.
BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags);
BOOL CryptDestroyKey(HCRYPTKEY key);

} // namespace qelwin

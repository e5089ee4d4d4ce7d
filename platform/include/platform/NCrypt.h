// The CNG key storage calls the product uses (NCrypt*), over two providers:
// - "Microsoft Software Key Storage Provider": software keys, each a PEM
//   private key file (mode 0600) in the user's key folder
//   "$XDG_DATA_HOME/qel-keys", or with NCRYPT_MACHINE_KEY_FLAG in
//   "<ProgramData>/qel-keys"; the file is named by the key's name in UTF-8
//   as lower-case hexadecimal, with ".pem".
// - "Microsoft Smart Card Key Storage Provider": the private keys of the
//   tokens of a PKCS#11 module, named by their label (the object id in
//   lower-case hexadecimal when the label is empty), each an exchange key
//   (AT_KEYEXCHANGE; opening one as AT_SIGNATURE finds none). The module is the
//   absolute path in the value "Pkcs11Module" of HKEY_LOCAL_MACHINE
//   "SOFTWARE\Qel\Key Storage\Microsoft Smart Card Key Storage Provider",
//   read from a machine file only root may change. Signing and decrypting
//   log in with the PIN set as the key's "SmartCardPin" property; a silent
//   signature of a key without it answers NTE_SILENT_CONTEXT. A reader is
//   named as its slot describes it: a key name "\\.\<reader>\<key>" and the
//   enumeration scope "\\.\<reader>\" look at that reader's token only, as
//   does a provider handle bound with "SmartCardReader" (UTF-16 text with its
//   NUL), whose "SmartCardGuid" is that token's serial number (UTF-8 text
//   with its NUL).
//
// Handles are checked: a handle that is not a live object of the right kind
// answers NTE_INVALID_HANDLE. Results are SECURITY_STATUS values with the
// Windows codes; a short output buffer answers NTE_BUFFER_TOO_SMALL with the
// size needed, a null one the size only.
#pragma once

#include <cstdint>

#include "platform/CertContext.h"
#include "platform/WinError.h"
#include "platform/WinTypes.h"

namespace qelwin {

using SECURITY_STATUS = int32_t;
using NCRYPT_HANDLE = ULONG_PTR;
using NCRYPT_PROV_HANDLE = ULONG_PTR;
using NCRYPT_KEY_HANDLE = ULONG_PTR;

constexpr SECURITY_STATUS NTE_PERM = static_cast<SECURITY_STATUS>(0x80090010);
constexpr SECURITY_STATUS NTE_NOT_FOUND = static_cast<SECURITY_STATUS>(0x80090011);
constexpr SECURITY_STATUS NTE_EXISTS = static_cast<SECURITY_STATUS>(0x8009000F);
constexpr SECURITY_STATUS NTE_INVALID_HANDLE = static_cast<SECURITY_STATUS>(0x80090026);
constexpr SECURITY_STATUS NTE_NO_MORE_ITEMS = static_cast<SECURITY_STATUS>(0x8009002A);
constexpr SECURITY_STATUS NTE_INTERNAL_ERROR = static_cast<SECURITY_STATUS>(0x8009002D);
constexpr SECURITY_STATUS NTE_FAIL = static_cast<SECURITY_STATUS>(0x80090020);
constexpr SECURITY_STATUS NTE_SILENT_CONTEXT = static_cast<SECURITY_STATUS>(0x80090022);

inline constexpr const wchar_t* MS_KEY_STORAGE_PROVIDER = L"Microsoft Software Key Storage Provider";
inline constexpr const wchar_t* MS_SMART_CARD_KEY_STORAGE_PROVIDER = L"Microsoft Smart Card Key Storage Provider";

// Key and provider properties.
inline constexpr const wchar_t* NCRYPT_NAME_PROPERTY = L"Name";
inline constexpr const wchar_t* NCRYPT_LENGTH_PROPERTY = L"Length";
inline constexpr const wchar_t* NCRYPT_ALGORITHM_PROPERTY = L"Algorithm Name";
inline constexpr const wchar_t* NCRYPT_CERTIFICATE_PROPERTY = L"SmartCardKeyCertificate";
inline constexpr const wchar_t* NCRYPT_PIN_PROPERTY = L"SmartCardPin";
inline constexpr const wchar_t* NCRYPT_KEY_USAGE_PROPERTY = L"Key Usage";
inline constexpr const wchar_t* NCRYPT_PROVIDER_HANDLE_PROPERTY = L"Provider Handle";
constexpr DWORD NCRYPT_ALLOW_ALL_USAGES = 0x00FFFFFF;
constexpr DWORD NCRYPT_ALLOW_DECRYPT_FLAG = 0x1;
constexpr DWORD NCRYPT_ALLOW_SIGNING_FLAG = 0x2;
inline constexpr const wchar_t* NCRYPT_EXPORT_POLICY_PROPERTY = L"Export Policy";
constexpr DWORD NCRYPT_ALLOW_EXPORT_FLAG = 0x1;
constexpr DWORD NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG = 0x2;
inline constexpr const wchar_t* NCRYPT_UI_POLICY_PROPERTY = L"UI Policy";
constexpr DWORD NCRYPT_UI_PROTECT_KEY_FLAG = 0x1;
constexpr DWORD NCRYPT_UI_FORCE_HIGH_PROTECTION_FLAG = 0x2;
inline constexpr const wchar_t* NCRYPT_WINDOW_HANDLE_PROPERTY = L"HWND Handle";
// Provider properties.
inline constexpr const wchar_t* NCRYPT_VERSION_PROPERTY = L"Version";
inline constexpr const wchar_t* NCRYPT_READER_PROPERTY = L"SmartCardReader";
inline constexpr const wchar_t* NCRYPT_SMARTCARD_GUID_PROPERTY = L"SmartCardGuid";
inline constexpr const wchar_t* NCRYPT_USER_CERTSTORE_PROPERTY = L"SmartCardUserCertStore";
inline constexpr const wchar_t* NCRYPT_ROOT_CERTSTORE_PROPERTY = L"SmartcardRootCertStore";
// Algorithms of NCryptCreatePersistedKey.
inline constexpr const wchar_t* BCRYPT_RSA_ALGORITHM = L"RSA";
inline constexpr const wchar_t* BCRYPT_ECDSA_P256_ALGORITHM = L"ECDSA_P256";
inline constexpr const wchar_t* BCRYPT_ECDSA_P384_ALGORITHM = L"ECDSA_P384";
// Blob types of NCryptExportKey.
inline constexpr const wchar_t* BCRYPT_PUBLIC_KEY_BLOB = L"PUBLICBLOB";
inline constexpr const wchar_t* BCRYPT_RSAFULLPRIVATE_BLOB = L"RSAFULLPRIVATEBLOB";
inline constexpr const wchar_t* BCRYPT_ECCPRIVATE_BLOB = L"ECCPRIVATEBLOB";

constexpr DWORD NCRYPT_MACHINE_KEY_FLAG = 0x20;
constexpr DWORD NCRYPT_WRITE_KEY_TO_LEGACY_STORE_FLAG = 0x200;
constexpr DWORD NCRYPT_SILENT_FLAG = 0x40;
constexpr DWORD NCRYPT_OVERWRITE_KEY_FLAG = 0x80;
constexpr DWORD NCRYPT_NO_PADDING_FLAG = 0x1;
constexpr DWORD NCRYPT_PAD_PKCS1_FLAG = 0x2;
constexpr DWORD NCRYPT_PAD_OAEP_FLAG = 0x4;
constexpr DWORD NCRYPT_PAD_PSS_FLAG = 0x8;

// Magics of the public key blobs.
constexpr ULONG BCRYPT_RSAPUBLIC_MAGIC = 0x31415352;      // "RSA1"
constexpr ULONG BCRYPT_RSAFULLPRIVATE_MAGIC = 0x33415352; // "RSA3"
constexpr ULONG BCRYPT_ECDSA_PUBLIC_P256_MAGIC = 0x31534345;
constexpr ULONG BCRYPT_ECDSA_PUBLIC_P384_MAGIC = 0x33534345;
constexpr ULONG BCRYPT_ECDSA_PUBLIC_P521_MAGIC = 0x35534345;
constexpr ULONG BCRYPT_ECDH_PUBLIC_P256_MAGIC = 0x314B4345;
constexpr ULONG BCRYPT_ECDH_PUBLIC_P384_MAGIC = 0x334B4345;
constexpr ULONG BCRYPT_ECDH_PUBLIC_P521_MAGIC = 0x354B4345;
constexpr ULONG BCRYPT_DSA_PUBLIC_MAGIC = 0x42505344;
constexpr ULONG BCRYPT_DH_PUBLIC_MAGIC = 0x42504844;

// An RSA public blob is this header, the public exponent and the modulus,
// both big-endian; an EC public blob BCRYPT_ECCKEY_BLOB, X and Y.
struct BCRYPT_RSAKEY_BLOB {
    ULONG Magic;
    ULONG BitLength;
    ULONG cbPublicExp;
    ULONG cbModulus;
    ULONG cbPrime1;
    ULONG cbPrime2;
};
struct BCRYPT_ECCKEY_BLOB {
    ULONG dwMagic;
    ULONG cbKey;
};

// Padding information: the hash algorithm's CNG name ("SHA256", ...). For
// PKCS#1 a null name signs the given bytes as they are.
struct BCRYPT_PKCS1_PADDING_INFO {
    const wchar_t* pszAlgId;
};
struct BCRYPT_PSS_PADDING_INFO {
    const wchar_t* pszAlgId;
    ULONG cbSalt;
};
struct BCRYPT_OAEP_PADDING_INFO {
    const wchar_t* pszAlgId;
    BYTE* pbLabel;
    ULONG cbLabel;
};

struct NCRYPT_UI_POLICY {
    DWORD dwVersion;
    DWORD dwFlags;
    const wchar_t* pszCreationTitle;
    const wchar_t* pszFriendlyName;
    const wchar_t* pszDescription;
};

// Operation classes of the algorithm lists.
constexpr DWORD BCRYPT_HASH_OPERATION = 0x02;
constexpr DWORD NCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION = 0x04;
constexpr DWORD NCRYPT_SECRET_AGREEMENT_OPERATION = 0x08;
constexpr DWORD NCRYPT_SIGNATURE_OPERATION = 0x10;

struct NCryptAlgorithmName {
    wchar_t* pszName;
    DWORD dwClass;
    DWORD dwAlgOperations;
    DWORD dwFlags;
};
struct BCRYPT_ALGORITHM_IDENTIFIER {
    wchar_t* pszName;
    ULONG dwClass;
    ULONG dwFlags;
};
struct NCryptProviderName {
    wchar_t* pszName;
    wchar_t* pszComment;
};

struct NCryptKeyName {
    wchar_t* pszName;
    wchar_t* pszAlgid;
    DWORD dwLegacyKeySpec;
    DWORD dwFlags;
};

SECURITY_STATUS NCryptOpenStorageProvider(NCRYPT_PROV_HANDLE* provider, const wchar_t* providerName, DWORD flags);
// `legacyKeySpec` 0, AT_KEYEXCHANGE or AT_SIGNATURE; a missing key answers
// NTE_BAD_KEYSET.
SECURITY_STATUS NCryptOpenKey(NCRYPT_PROV_HANDLE provider, NCRYPT_KEY_HANDLE* key, const wchar_t* keyName,
                              DWORD legacyKeySpec, DWORD flags);
// A new software key, kept by NCryptFinalizeKey ("Length" may be set in
// between; RSA keys are 2048 bits by default). An existing name answers
// NTE_EXISTS unless NCRYPT_OVERWRITE_KEY_FLAG is given.
SECURITY_STATUS NCryptCreatePersistedKey(NCRYPT_PROV_HANDLE provider, NCRYPT_KEY_HANDLE* key,
                                         const wchar_t* algorithm, const wchar_t* keyName, DWORD legacyKeySpec,
                                         DWORD flags);
SECURITY_STATUS NCryptFinalizeKey(NCRYPT_KEY_HANDLE key, DWORD flags);
// Removes the key from its store and frees the handle.
SECURITY_STATUS NCryptDeleteKey(NCRYPT_KEY_HANDLE key, DWORD flags);
// Keys one at a time: `state` starts null and is freed with NCryptFreeBuffer;
// each name with NCryptFreeBuffer. NTE_NO_MORE_ITEMS after the last.
SECURITY_STATUS NCryptEnumKeys(NCRYPT_PROV_HANDLE provider, const wchar_t* scope, NCryptKeyName** keyName,
                               void** state, DWORD flags);
// Properties: "Version" (providers: a DWORD, major version in the upper 16
// bits), "Name" (provider or key, UTF-16 text with its terminator, as
// Windows gives it), "Length" and "Algorithm Name" (keys),
// "SmartCardKeyCertificate" (DER, card keys with a certificate of the same
// id; software keys: the one set, kept beside the key file), "Key Usage" (software keys: a DWORD, all usages unless set before
// finalising), "Export Policy" (software keys: a DWORD, 0 unless set before
// finalising), "Provider Handle" (the provider's handle, pointer-sized). An
// unknown or absent property answers NTE_NOT_SUPPORTED.
SECURITY_STATUS NCryptGetProperty(NCRYPT_HANDLE object, const wchar_t* property, BYTE* output, DWORD outputSize,
                                  DWORD* resultSize, DWORD flags);
// "Length", "Key Usage" and "Export Policy" (DWORDs, before finalising),
// "SmartCardKeyCertificate" (software keys, after finalising: DER kept
// beside the key file; no bytes remove it), "UI Policy" (an NCRYPT_UI_POLICY of version 1, before finalising; its
// flags read back as a DWORD), "HWND Handle" (pointer-sized),
// "RSAFULLPRIVATEBLOB" or "ECCPRIVATEBLOB" (software keys, before
// finalising: the key finalising keeps instead of a new one; wiped) and
// "SmartCardPin" (UTF-16 text; kept wiped-on-free with the key handle).
SECURITY_STATUS NCryptSetProperty(NCRYPT_HANDLE object, const wchar_t* property, const BYTE* input, DWORD inputSize,
                                  DWORD flags);
// "PUBLICBLOB", and "RSAFULLPRIVATEBLOB" or "ECCPRIVATEBLOB" of a software
// key whose export policy allows plaintext export; no export key.
SECURITY_STATUS NCryptExportKey(NCRYPT_KEY_HANDLE key, NCRYPT_KEY_HANDLE exportKey, const wchar_t* blobType,
                                void* parameters, BYTE* output, DWORD outputSize, DWORD* resultSize, DWORD flags);
// RSA with NCRYPT_PAD_PKCS1_FLAG or NCRYPT_PAD_PSS_FLAG and its padding
// information; EC keys without padding.
SECURITY_STATUS NCryptSignHash(NCRYPT_KEY_HANDLE key, void* paddingInfo, const BYTE* hash, DWORD hashSize,
                               BYTE* signature, DWORD signatureSize, DWORD* resultSize, DWORD flags);
SECURITY_STATUS NCryptDecrypt(NCRYPT_KEY_HANDLE key, const BYTE* input, DWORD inputSize, void* paddingInfo,
                              BYTE* output, DWORD outputSize, DWORD* resultSize, DWORD flags);
// The provider's algorithms of the operation classes asked for, the hash
// algorithms and the storage providers: one buffer each, freed with
// NCryptFreeBuffer (BCryptFreeBuffer for the hash list).
SECURITY_STATUS NCryptEnumAlgorithms(NCRYPT_PROV_HANDLE provider, DWORD operations, DWORD* count,
                                     NCryptAlgorithmName** list, DWORD flags);
SECURITY_STATUS BCryptEnumAlgorithms(ULONG operations, ULONG* count, BCRYPT_ALGORITHM_IDENTIFIER** list,
                                     ULONG flags);
void BCryptFreeBuffer(void* buffer);
SECURITY_STATUS NCryptEnumStorageProviders(DWORD* count, NCryptProviderName** list, DWORD flags);
SECURITY_STATUS NCryptFreeObject(NCRYPT_HANDLE object);
SECURITY_STATUS NCryptFreeBuffer(void* buffer);

} // namespace qelwin

// The smart-card minidriver interface as the card drivers meet it: the card
// data table that the calling provider hands to CardAcquireContext, the
// provider's callbacks, the structures the entries exchange and the
// constants they use, with the Windows widths (32-bit DWORD, UTF-16 WCHAR)
// and the Windows values of every code. Our own stand-in: the layout is
// that of this product's callers on Linux, entries in table order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WinSCardTypes.h"
#include "platform/WinTypes.h"

namespace qelwin {

using PBYTE = BYTE*;
using PDWORD = DWORD*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using PIN_ID = DWORD;
using PIN_SET = DWORD;
using CARD_KEY_HANDLE = ULONG_PTR;
using PCARD_KEY_HANDLE = CARD_KEY_HANDLE*;

// Win32 codes of the minidriver entries beside the SCARD codes.
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_REVISION_MISMATCH = 1306;

// Table versions.
constexpr DWORD CARD_DATA_VERSION_FOUR = 4;
constexpr DWORD CARD_DATA_VERSION_FIVE = 5;
constexpr DWORD CARD_DATA_VERSION_SIX = 6;
constexpr DWORD CARD_DATA_VERSION_SEVEN = 7;
constexpr DWORD CARD_DATA_CURRENT_VERSION = CARD_DATA_VERSION_SEVEN;
constexpr DWORD MD_MINIMUM_VERSION_SUPPORTED = CARD_DATA_VERSION_FOUR;

// CardAcquireContext flags.
constexpr DWORD CARD_SECURE_KEY_INJECTION_NO_CARD_MODE = 0x1;

constexpr DWORD CARD_DATA_VALUE_UNKNOWN = 0xFFFFFFFF;

enum CARD_DIRECTORY_ACCESS_CONDITION : DWORD {
    InvalidDirAc = 0,
    UserCreateDeleteDirAc = 1,
    AdminCreateDeleteDirAc = 2,
};

enum CARD_FILE_ACCESS_CONDITION : DWORD {
    InvalidAc = 0,
    EveryoneReadUserWriteAc = 1,
    UserWriteExecuteAc = 2,
    EveryoneReadAdminWriteAc = 3,
    UnknownAc = 4,
    UserReadWriteAc = 5,
    AdminReadWriteAc = 6,
};

// PIN identifiers of the interface.
constexpr PIN_ID ROLE_EVERYONE = 0;
constexpr PIN_ID ROLE_USER = 1;
constexpr PIN_ID ROLE_ADMIN = 2;

struct CARD_CAPABILITIES {
    DWORD dwVersion;
    BOOL fCertificateCompression;
    BOOL fKeyGen;
};

struct CARD_FILE_INFO {
    DWORD dwVersion;
    DWORD cbFileSize;
    CARD_FILE_ACCESS_CONDITION AccessCondition;
};

struct CARD_FREE_SPACE_INFO {
    DWORD dwVersion;
    DWORD dwBytesAvailable;
    DWORD dwKeyContainersAvailable;
    DWORD dwMaxKeyContainers;
};

// One record of "cmapfile", laid out byte by byte as the interface does.
constexpr size_t MAX_CONTAINER_NAME_LEN = 39;
#pragma pack(push, 1)
struct CONTAINER_MAP_RECORD {
    WCHAR wszGuid[MAX_CONTAINER_NAME_LEN + 1];
    BYTE bFlags;
    BYTE bReserved;
    WORD wSigKeySizeBits;
    WORD wKeyExchangeKeySizeBits;
};
#pragma pack(pop)
static_assert(sizeof(CONTAINER_MAP_RECORD) == 86, "a container map record is 86 bytes");
constexpr BYTE CONTAINER_MAP_VALID_CONTAINER = 0x01;
constexpr BYTE CONTAINER_MAP_DEFAULT_CONTAINER = 0x02;

// Key specifications.
constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD AT_SIGNATURE = 2;

// Hash algorithm identifiers.
using ALG_ID = uint32_t;
constexpr ALG_ID CALG_MD4 = 0x8002;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_SSL3_SHAMD5 = 0x8008;
constexpr ALG_ID CALG_SHA_256 = 0x800C;
constexpr ALG_ID CALG_SHA_384 = 0x800D;
constexpr ALG_ID CALG_SHA_512 = 0x800E;

// Signing flags and padding types.
constexpr DWORD CRYPT_NOHASHOID = 0x1;
constexpr DWORD CRYPT_TYPE2_FORMAT = 0x2;
constexpr DWORD CARD_BUFFER_SIZE_ONLY = 0x20000000;
constexpr DWORD CARD_PADDING_INFO_PRESENT = 0x40000000;
constexpr DWORD CARD_PADDING_NONE = 0x1;
constexpr DWORD CARD_PADDING_PKCS1 = 0x2;
constexpr DWORD CARD_PADDING_PSS = 0x4;
constexpr DWORD CARD_PADDING_OAEP = 0x8;

// The padding information of the CNG callers.
struct BCRYPT_PKCS1_PADDING_INFO {
    LPCWSTR pszAlgId;
};
struct BCRYPT_PSS_PADDING_INFO {
    LPCWSTR pszAlgId;
    ULONG cbSalt;
};
struct BCRYPT_OAEP_PADDING_INFO {
    LPCWSTR pszAlgId;
    PBYTE pbLabel;
    ULONG cbLabel;
};

struct CARD_SIGNING_INFO {
    DWORD dwVersion;
    BYTE bContainerIndex;
    DWORD dwKeySpec;
    DWORD dwSigningFlags;
    ALG_ID aiHashAlg;
    PBYTE pbData;
    DWORD cbData;
    PBYTE pbSignedData;
    DWORD cbSignedData;
    void* pPaddingInfo;
    DWORD dwPaddingType;
};

struct CARD_RSA_DECRYPT_INFO {
    DWORD dwVersion;
    BYTE bContainerIndex;
    DWORD dwKeySpec;
    PBYTE pbData;
    DWORD cbData;
    void* pPaddingInfo;
    DWORD dwPaddingType;
};

// A container's public keys as CryptoAPI blobs, in buffers of the caller.
struct CONTAINER_INFO {
    DWORD dwVersion;
    DWORD dwReserved;
    DWORD cbSigPublicKey;
    PBYTE pbSigPublicKey;
    DWORD cbKeyExPublicKey;
    PBYTE pbKeyExPublicKey;
};

struct CARD_KEY_SIZES {
    DWORD dwVersion;
    DWORD dwMinimumBitlen;
    DWORD dwDefaultBitlen;
    DWORD dwMaximumBitlen;
    DWORD dwIncrementalBitlen;
};

// The description of one PIN of the card ("PIN Information").
struct PIN_CACHE_POLICY {
    DWORD dwVersion;
    DWORD PinCachePolicyType;
    DWORD dwPinCachePolicyInfo;
};
struct PIN_INFO {
    DWORD dwVersion;
    DWORD PinType;
    DWORD PinPurpose;
    DWORD dwChangePermission;
    DWORD dwUnblockPermission;
    PIN_CACHE_POLICY PinCachePolicy;
    DWORD dwFlags;
};
static_assert(sizeof(PIN_INFO) == 36, "PIN_INFO is nine 32-bit words");
constexpr DWORD AlphaNumericPinType = 0;
constexpr DWORD ExternalPinType = 1;
constexpr DWORD PIN_INFO_CURRENT_VERSION = 6;
// CardAuthenticateEx: the caller may show no window.
constexpr DWORD CARD_PIN_SILENT_CONTEXT = 0x40;
constexpr DWORD AuthenticationPin = 1;
constexpr DWORD UnblockOnlyPin = 6;
constexpr DWORD PinCacheNormal = 0;
constexpr DWORD PinCacheAlwaysPrompt = 3;
constexpr DWORD PIN_CACHE_POLICY_CURRENT_VERSION = 6;
constexpr DWORD CP_CACHE_MODE_NO_CACHE = 3;
constexpr DWORD CARD_PIN_STRENGTH_PLAINTEXT = 1;

// PUBLICKEYBLOB contents.
constexpr BYTE PUBLICKEYBLOB = 0x06;
constexpr BYTE CUR_BLOB_VERSION = 0x02;
constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
constexpr ALG_ID CALG_ECDSA = 0x2203;
constexpr ALG_ID CALG_ECDH = 0xAA05;
constexpr DWORD RSA1_MAGIC = 0x31415352;
constexpr DWORD ECDSA_P384_MAGIC = 0x33534345;
constexpr DWORD ECDH_P384_MAGIC = 0x334B4345;

// Structures that entries exchange by pointer only until their entries are
// carried out.
struct CARD_DH_AGREEMENT_INFO;
struct CARD_DERIVE_KEY;
struct CARD_ENCRYPTED_DATA;

struct CARD_DATA;
using PCARD_DATA = CARD_DATA*;

// The provider's callbacks.
using PFN_CSP_ALLOC = void* (*)(size_t size);
using PFN_CSP_REALLOC = void* (*)(void* address, size_t size);
using PFN_CSP_FREE = void (*)(void* address);
using PFN_CSP_CACHE_ADD_FILE = DWORD (*)(void* cacheContext, LPWSTR tag, DWORD flags, PBYTE data, DWORD dataLength);
using PFN_CSP_CACHE_LOOKUP_FILE = DWORD (*)(void* cacheContext, LPWSTR tag, DWORD flags, PBYTE* data,
                                            PDWORD dataLength);
using PFN_CSP_CACHE_DELETE_FILE = DWORD (*)(void* cacheContext, LPWSTR tag, DWORD flags);
using PFN_CSP_PAD_DATA = DWORD (*)(CARD_SIGNING_INFO* signingInfo, DWORD maxWidth, PDWORD paddedLength,
                                   PBYTE* paddedBuffer);
using PFN_CSP_UNPAD_DATA = DWORD (*)(CARD_RSA_DECRYPT_INFO* decryptInfo, PDWORD unpaddedLength,
                                     PBYTE* unpaddedData);
using PFN_CSP_GET_DH_AGREEMENT = DWORD (*)(PCARD_DATA cardData, void* secretAgreement, BYTE* agreementIndex,
                                           DWORD flags);

// The entries, version 4.
using PFN_CARD_DELETE_CONTEXT = DWORD (*)(PCARD_DATA);
using PFN_CARD_QUERY_CAPABILITIES = DWORD (*)(PCARD_DATA, CARD_CAPABILITIES*);
using PFN_CARD_DELETE_CONTAINER = DWORD (*)(PCARD_DATA, BYTE containerIndex, DWORD reserved);
using PFN_CARD_CREATE_CONTAINER = DWORD (*)(PCARD_DATA, BYTE containerIndex, DWORD flags, DWORD keySpec,
                                            DWORD keySize, PBYTE keyData);
using PFN_CARD_GET_CONTAINER_INFO = DWORD (*)(PCARD_DATA, BYTE containerIndex, DWORD flags, CONTAINER_INFO*);
using PFN_CARD_AUTHENTICATE_PIN = DWORD (*)(PCARD_DATA, LPWSTR userId, PBYTE pin, DWORD pinLength,
                                            PDWORD attemptsRemaining);
using PFN_CARD_GET_CHALLENGE = DWORD (*)(PCARD_DATA, PBYTE* challenge, PDWORD challengeLength);
using PFN_CARD_AUTHENTICATE_CHALLENGE = DWORD (*)(PCARD_DATA, PBYTE response, DWORD responseLength,
                                                  PDWORD attemptsRemaining);
using PFN_CARD_UNBLOCK_PIN = DWORD (*)(PCARD_DATA, LPWSTR userId, PBYTE authenticationData,
                                       DWORD authenticationLength, PBYTE newPin, DWORD newPinLength,
                                       DWORD retryCount, DWORD flags);
using PFN_CARD_CHANGE_AUTHENTICATOR = DWORD (*)(PCARD_DATA, LPWSTR userId, PBYTE current, DWORD currentLength,
                                                PBYTE replacement, DWORD replacementLength, DWORD retryCount,
                                                DWORD flags, PDWORD attemptsRemaining);
using PFN_CARD_DEAUTHENTICATE = DWORD (*)(PCARD_DATA, LPWSTR userId, DWORD flags);
using PFN_CARD_CREATE_DIRECTORY = DWORD (*)(PCARD_DATA, LPSTR directory, CARD_DIRECTORY_ACCESS_CONDITION);
using PFN_CARD_DELETE_DIRECTORY = DWORD (*)(PCARD_DATA, LPSTR directory);
using PFN_CARD_CREATE_FILE = DWORD (*)(PCARD_DATA, LPSTR directory, LPSTR file, DWORD initialSize,
                                       CARD_FILE_ACCESS_CONDITION);
using PFN_CARD_READ_FILE = DWORD (*)(PCARD_DATA, LPSTR directory, LPSTR file, DWORD flags, PBYTE* data,
                                     PDWORD dataLength);
using PFN_CARD_WRITE_FILE = DWORD (*)(PCARD_DATA, LPSTR directory, LPSTR file, DWORD flags, PBYTE data,
                                      DWORD dataLength);
using PFN_CARD_DELETE_FILE = DWORD (*)(PCARD_DATA, LPSTR directory, LPSTR file, DWORD flags);
using PFN_CARD_ENUM_FILES = DWORD (*)(PCARD_DATA, LPSTR directory, LPSTR* fileNames, PDWORD fileNamesLength,
                                      DWORD flags);
using PFN_CARD_GET_FILE_INFO = DWORD (*)(PCARD_DATA, LPSTR directory, LPSTR file, CARD_FILE_INFO*);
using PFN_CARD_QUERY_FREE_SPACE = DWORD (*)(PCARD_DATA, DWORD flags, CARD_FREE_SPACE_INFO*);
using PFN_CARD_QUERY_KEY_SIZES = DWORD (*)(PCARD_DATA, DWORD keySpec, DWORD flags, CARD_KEY_SIZES*);
using PFN_CARD_SIGN_DATA = DWORD (*)(PCARD_DATA, CARD_SIGNING_INFO*);
using PFN_CARD_RSA_DECRYPT = DWORD (*)(PCARD_DATA, CARD_RSA_DECRYPT_INFO*);
using PFN_CARD_CONSTRUCT_DH_AGREEMENT = DWORD (*)(PCARD_DATA, CARD_DH_AGREEMENT_INFO*);
// Version 5.
using PFN_CARD_DERIVE_KEY = DWORD (*)(PCARD_DATA, CARD_DERIVE_KEY*);
using PFN_CARD_DESTROY_DH_AGREEMENT = DWORD (*)(PCARD_DATA, BYTE agreementIndex, DWORD flags);
// Version 6.
using PFN_CARD_GET_CHALLENGE_EX = DWORD (*)(PCARD_DATA, PIN_ID, PBYTE* challenge, PDWORD challengeLength,
                                            DWORD flags);
using PFN_CARD_AUTHENTICATE_EX = DWORD (*)(PCARD_DATA, PIN_ID, DWORD flags, PBYTE pinData, DWORD pinLength,
                                           PBYTE* sessionPin, PDWORD sessionPinLength, PDWORD attemptsRemaining);
using PFN_CARD_CHANGE_AUTHENTICATOR_EX = DWORD (*)(PCARD_DATA, DWORD flags, PIN_ID authenticatingPinId,
                                                   PBYTE authenticatingData, DWORD authenticatingLength,
                                                   PIN_ID targetPinId, PBYTE targetData, DWORD targetLength,
                                                   DWORD retryCount, PDWORD attemptsRemaining);
using PFN_CARD_DEAUTHENTICATE_EX = DWORD (*)(PCARD_DATA, PIN_SET, DWORD flags);
using PFN_CARD_GET_CONTAINER_PROPERTY = DWORD (*)(PCARD_DATA, BYTE containerIndex, LPCWSTR property, PBYTE data,
                                                  DWORD dataLength, PDWORD neededLength, DWORD flags);
using PFN_CARD_SET_CONTAINER_PROPERTY = DWORD (*)(PCARD_DATA, BYTE containerIndex, LPCWSTR property, PBYTE data,
                                                  DWORD dataLength, DWORD flags);
using PFN_CARD_GET_PROPERTY = DWORD (*)(PCARD_DATA, LPCWSTR property, PBYTE data, DWORD dataLength,
                                        PDWORD neededLength, DWORD flags);
using PFN_CARD_SET_PROPERTY = DWORD (*)(PCARD_DATA, LPCWSTR property, PBYTE data, DWORD dataLength, DWORD flags);
// Version 7.
using PFN_MD_IMPORT_SESSION_KEY = DWORD (*)(PCARD_DATA, LPCWSTR blobType, LPCWSTR algorithmId, PCARD_KEY_HANDLE,
                                            PBYTE input, DWORD inputLength);
using PFN_MD_ENCRYPT_DATA = DWORD (*)(PCARD_DATA, CARD_KEY_HANDLE, LPWSTR secureFunction, PBYTE input,
                                      DWORD inputLength, DWORD flags, CARD_ENCRYPTED_DATA** encryptedData,
                                      PDWORD encryptedCount);
using PFN_CARD_IMPORT_SESSION_KEY = DWORD (*)(PCARD_DATA, BYTE containerIndex, void* paddingInfo, LPCWSTR blobType,
                                              LPCWSTR algorithmId, PCARD_KEY_HANDLE, PBYTE input, DWORD inputLength,
                                              DWORD flags);
using PFN_CARD_GET_SHARED_KEY_HANDLE = DWORD (*)(PCARD_DATA, PBYTE input, DWORD inputLength, PBYTE* output,
                                                 PDWORD outputLength, PCARD_KEY_HANDLE);
using PFN_CARD_GET_ALGORITHM_PROPERTY = DWORD (*)(PCARD_DATA, LPCWSTR algorithmId, LPCWSTR property, PBYTE data,
                                                  DWORD dataLength, PDWORD neededLength, DWORD flags);
using PFN_CARD_GET_KEY_PROPERTY = DWORD (*)(PCARD_DATA, CARD_KEY_HANDLE, LPCWSTR property, PBYTE data,
                                            DWORD dataLength, PDWORD neededLength, DWORD flags);
using PFN_CARD_SET_KEY_PROPERTY = DWORD (*)(PCARD_DATA, CARD_KEY_HANDLE, LPCWSTR property, PBYTE input,
                                            DWORD inputLength, DWORD flags);
using PFN_CARD_DESTROY_KEY = DWORD (*)(PCARD_DATA, CARD_KEY_HANDLE);
using PFN_CARD_PROCESS_ENCRYPTED_DATA = DWORD (*)(PCARD_DATA, CARD_KEY_HANDLE, LPCWSTR secureFunction,
                                                  CARD_ENCRYPTED_DATA* encryptedData, DWORD encryptedCount,
                                                  PBYTE output, DWORD outputLength, PDWORD writtenLength,
                                                  DWORD flags);
using PFN_CARD_CREATE_CONTAINER_EX = DWORD (*)(PCARD_DATA, BYTE containerIndex, DWORD flags, DWORD keySpec,
                                               DWORD keySize, PBYTE keyData, PIN_ID);

// The card data table. A caller of version N provides the fields up to the
// end of version N's group (CARD_DATA_SIZE_V4 ... sizeof(CARD_DATA)).
struct CARD_DATA {
    DWORD dwVersion;
    PBYTE pbAtr;
    DWORD cbAtr;
    LPWSTR pwszCardName;
    PFN_CSP_ALLOC pfnCspAlloc;
    PFN_CSP_REALLOC pfnCspReAlloc;
    PFN_CSP_FREE pfnCspFree;
    PFN_CSP_CACHE_ADD_FILE pfnCspCacheAddFile;
    PFN_CSP_CACHE_LOOKUP_FILE pfnCspCacheLookupFile;
    PFN_CSP_CACHE_DELETE_FILE pfnCspCacheDeleteFile;
    void* pvCacheContext;
    PFN_CSP_PAD_DATA pfnCspPadData;
    SCARDCONTEXT hSCardCtx;
    SCARDHANDLE hScard;
    void* pvVendorSpecific;

    PFN_CARD_DELETE_CONTEXT pfnCardDeleteContext;
    PFN_CARD_QUERY_CAPABILITIES pfnCardQueryCapabilities;
    PFN_CARD_DELETE_CONTAINER pfnCardDeleteContainer;
    PFN_CARD_CREATE_CONTAINER pfnCardCreateContainer;
    PFN_CARD_GET_CONTAINER_INFO pfnCardGetContainerInfo;
    PFN_CARD_AUTHENTICATE_PIN pfnCardAuthenticatePin;
    PFN_CARD_GET_CHALLENGE pfnCardGetChallenge;
    PFN_CARD_AUTHENTICATE_CHALLENGE pfnCardAuthenticateChallenge;
    PFN_CARD_UNBLOCK_PIN pfnCardUnblockPin;
    PFN_CARD_CHANGE_AUTHENTICATOR pfnCardChangeAuthenticator;
    PFN_CARD_DEAUTHENTICATE pfnCardDeauthenticate;
    PFN_CARD_CREATE_DIRECTORY pfnCardCreateDirectory;
    PFN_CARD_DELETE_DIRECTORY pfnCardDeleteDirectory;
    void* pvUnused3;
    void* pvUnused4;
    PFN_CARD_CREATE_FILE pfnCardCreateFile;
    PFN_CARD_READ_FILE pfnCardReadFile;
    PFN_CARD_WRITE_FILE pfnCardWriteFile;
    PFN_CARD_DELETE_FILE pfnCardDeleteFile;
    PFN_CARD_ENUM_FILES pfnCardEnumFiles;
    PFN_CARD_GET_FILE_INFO pfnCardGetFileInfo;
    PFN_CARD_QUERY_FREE_SPACE pfnCardQueryFreeSpace;
    PFN_CARD_QUERY_KEY_SIZES pfnCardQueryKeySizes;
    PFN_CARD_SIGN_DATA pfnCardSignData;
    PFN_CARD_RSA_DECRYPT pfnCardRSADecrypt;
    PFN_CARD_CONSTRUCT_DH_AGREEMENT pfnCardConstructDHAgreement;

    PFN_CARD_DERIVE_KEY pfnCardDeriveKey;
    PFN_CARD_DESTROY_DH_AGREEMENT pfnCardDestroyDHAgreement;
    PFN_CSP_GET_DH_AGREEMENT pfnCspGetDHAgreement;

    PFN_CARD_GET_CHALLENGE_EX pfnCardGetChallengeEx;
    PFN_CARD_AUTHENTICATE_EX pfnCardAuthenticateEx;
    PFN_CARD_CHANGE_AUTHENTICATOR_EX pfnCardChangeAuthenticatorEx;
    PFN_CARD_DEAUTHENTICATE_EX pfnCardDeauthenticateEx;
    PFN_CARD_GET_CONTAINER_PROPERTY pfnCardGetContainerProperty;
    PFN_CARD_SET_CONTAINER_PROPERTY pfnCardSetContainerProperty;
    PFN_CARD_GET_PROPERTY pfnCardGetProperty;
    PFN_CARD_SET_PROPERTY pfnCardSetProperty;

    PFN_CSP_UNPAD_DATA pfnCspUnpadData;
    PFN_MD_IMPORT_SESSION_KEY pfnMDImportSessionKey;
    PFN_MD_ENCRYPT_DATA pfnMDEncryptData;
    PFN_CARD_IMPORT_SESSION_KEY pfnCardImportSessionKey;
    PFN_CARD_GET_SHARED_KEY_HANDLE pfnCardGetSharedKeyHandle;
    PFN_CARD_GET_ALGORITHM_PROPERTY pfnCardGetAlgorithmProperty;
    PFN_CARD_GET_KEY_PROPERTY pfnCardGetKeyProperty;
    PFN_CARD_SET_KEY_PROPERTY pfnCardSetKeyProperty;
    PFN_CARD_DESTROY_KEY pfnCardDestroyKey;
    PFN_CARD_PROCESS_ENCRYPTED_DATA pfnCardProcessEncryptedData;
    PFN_CARD_CREATE_CONTAINER_EX pfnCardCreateContainerEx;
};

// The size of a table of each version: everything before the first field
// of the next version's group.
constexpr size_t CARD_DATA_SIZE_V4 = offsetof(CARD_DATA, pfnCardDeriveKey);
constexpr size_t CARD_DATA_SIZE_V5 = offsetof(CARD_DATA, pfnCardGetChallengeEx);
constexpr size_t CARD_DATA_SIZE_V6 = offsetof(CARD_DATA, pfnCspUnpadData);
constexpr size_t CARD_DATA_SIZE_V7 = sizeof(CARD_DATA);

// The two exports of a minidriver.
using PFN_CARD_ACQUIRE_CONTEXT = DWORD (*)(PCARD_DATA cardData, DWORD flags);

} // namespace qelwin

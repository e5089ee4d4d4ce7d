// Handles, constants and structures of our CryptoAPI stand-in, laid out as
// the Windows interface lays them out (32-bit DWORD, WCHAR = char16_t,
// natural alignment, pointers of the process' width). Structures that the
// decoder fills point into the caller's buffer.
#pragma once

#include <cstdint>

#include "platform/WinErrorStorage.h"
#include "platform/WinTypes.h"

namespace qelwin {

using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using ALG_ID = uint32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;

// Encodings.
constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;
constexpr DWORD kSignerEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Provider types and CryptAcquireContext flags.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010;
constexpr DWORD CRYPT_MACHINE_DEFAULT = 0x00000001;
constexpr DWORD CRYPT_USER_DEFAULT = 0x00000002;
constexpr DWORD CRYPT_SILENT = 0x00000040;
constexpr DWORD CRYPT_DEFAULT_CONTAINER_OPTIONAL = 0x00000080;

// CryptGetProvParam / CryptSetProvParam.
constexpr DWORD PP_ENUMALGS = 1;
constexpr DWORD PP_ENUMCONTAINERS = 2;
constexpr DWORD PP_NAME = 4;
constexpr DWORD PP_VERSION = 5;
constexpr DWORD PP_CONTAINER = 6;
constexpr DWORD PP_PROVTYPE = 16;
constexpr DWORD PP_ENUMALGS_EX = 22;
constexpr DWORD PP_KEYEXCHANGE_PIN = 32;
constexpr DWORD PP_SIGNATURE_PIN = 33;
// A card CSP's own stores (an HCERTSTORE) and its card's identifier; the
// software providers have none.
constexpr DWORD PP_USER_CERTSTORE = 42;
constexpr DWORD PP_SMARTCARD_GUID = 45;
constexpr DWORD PP_ROOT_CERTSTORE = 46;
constexpr DWORD CRYPT_FIRST = 1;
constexpr DWORD CRYPT_NEXT = 2;

// Algorithm identifiers.
constexpr ALG_ID CALG_MD2 = 0x8001;
constexpr ALG_ID CALG_MD4 = 0x8002;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_SHA_256 = 0x800C;
constexpr ALG_ID CALG_SHA_384 = 0x800D;
constexpr ALG_ID CALG_SHA_512 = 0x800E;
constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
constexpr ALG_ID CALG_NO_SIGN = 0x2000;
constexpr ALG_ID CALG_DES = 0x6601;
constexpr ALG_ID CALG_3DES = 0x6603;
constexpr ALG_ID CALG_RC2 = 0x6602;
constexpr ALG_ID CALG_RC4 = 0x6801;
constexpr ALG_ID CALG_AES_128 = 0x660E;
constexpr ALG_ID CALG_AES_192 = 0x660F;
constexpr ALG_ID CALG_AES_256 = 0x6610;

// Hash parameters.
constexpr DWORD HP_ALGID = 1;
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HASHSIZE = 4;

// Key parameters, blobs and key specs.
constexpr DWORD KP_IV = 1;
constexpr DWORD KP_ALGID = 7;
constexpr DWORD KP_KEYLEN = 9;
constexpr DWORD KP_EFFECTIVE_KEYLEN = 19;
constexpr DWORD KP_CERTIFICATE = 26;
// The maker's card CSPs: the key-spec value (AT_KEYEXCHANGE, AT_SIGNATURE)
// of the key as its container keeps it, whichever spec opened it.
constexpr DWORD KP_KEYSPEC_EXTENDED = 0x10000022;
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_USER_PROTECTED = 0x2;
constexpr DWORD CRYPT_FORCE_KEY_PROTECTION_HIGH = 0x8000;
constexpr BYTE SIMPLEBLOB = 1;
constexpr BYTE PUBLICKEYBLOB = 6;
constexpr BYTE PRIVATEKEYBLOB = 7;
constexpr BYTE CUR_BLOB_VERSION = 2;
constexpr DWORD kRsaPublicMagic = 0x31415352; // "RSA1"
constexpr DWORD kRsaPrivateMagic = 0x32415352; // "RSA2"

// Object identifier information (CryptFindOIDInfo).
constexpr DWORD CRYPT_OID_INFO_OID_KEY = 1;
constexpr DWORD CRYPT_OID_INFO_NAME_KEY = 2;
constexpr DWORD CRYPT_OID_INFO_ALGID_KEY = 3;
constexpr DWORD CRYPT_OID_INFO_CNG_ALGID_KEY = 5;
constexpr DWORD CRYPT_HASH_ALG_OID_GROUP_ID = 1;
constexpr DWORD CRYPT_ENCRYPT_ALG_OID_GROUP_ID = 2;
constexpr DWORD CRYPT_PUBKEY_ALG_OID_GROUP_ID = 3;
constexpr DWORD CRYPT_SIGN_ALG_OID_GROUP_ID = 4;
constexpr DWORD CRYPT_RDN_ATTR_OID_GROUP_ID = 5;
constexpr DWORD CRYPT_EXT_OR_ATTR_OID_GROUP_ID = 6;
constexpr DWORD CRYPT_ENHKEY_USAGE_OID_GROUP_ID = 7;
constexpr DWORD CRYPT_POLICY_OID_GROUP_ID = 8;

// CertOIDToAlgId's answers for algorithms CryptoAPI itself does not carry
// out (left to CNG).
constexpr ALG_ID CALG_OID_INFO_CNG_ONLY = 0xFFFFFFFF;
constexpr ALG_ID CALG_OID_INFO_PARAMETERS = 0xFFFFFFFE;

// CryptDecodeObject.
constexpr DWORD CRYPT_DECODE_NOCOPY_FLAG = 0x1;

// Error codes of the crypto and ASN.1 layers (CRYPT_E_NOT_FOUND and
// CRYPT_E_ASN1_BADTAG with the storage codes).
constexpr uint32_t CRYPT_E_ASN1_ERROR = 0x80093100;
constexpr uint32_t CRYPT_E_ASN1_EOD = 0x80093102;
constexpr uint32_t CRYPT_E_ASN1_CORRUPT = 0x80093103;
constexpr uint32_t CRYPT_E_OID_FORMAT = 0x80091003;
constexpr uint32_t CRYPT_E_UNKNOWN_ALGO = 0x80091002;
constexpr uint32_t CRYPT_E_INVALID_MSG_TYPE = 0x80091004;
constexpr uint32_t CRYPT_E_NO_KEY_PROPERTY = 0x8009200B;
constexpr uint32_t NTE_BAD_UID = 0x80090001;
constexpr uint32_t NTE_BAD_HASH = 0x80090002;
constexpr uint32_t NTE_BAD_LEN = 0x80090004;
constexpr uint32_t NTE_BAD_KEY_STATE = 0x8009000B;
constexpr uint32_t NTE_BAD_HASH_STATE = 0x8009000C;
constexpr uint32_t NTE_FAIL = 0x80090020;
constexpr uint32_t NTE_BAD_PUBLIC_KEY = 0x80090015;
constexpr uint32_t NTE_BAD_PROV_TYPE = 0x80090014;
constexpr uint32_t NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr uint32_t NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr uint32_t NTE_NO_KEY = 0x8009000D;
constexpr uint32_t NTE_EXISTS = 0x8009000F;
constexpr uint32_t NTE_PROV_DLL_NOT_FOUND = 0x8009001E;

struct CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using CRYPT_DATA_BLOB = CRYPTOAPI_BLOB;
using CRYPT_INTEGER_BLOB = CRYPTOAPI_BLOB;
using CRYPT_OBJID_BLOB = CRYPTOAPI_BLOB;
using CRYPT_DER_BLOB = CRYPTOAPI_BLOB;
using CRYPT_HASH_BLOB = CRYPTOAPI_BLOB;
using CERT_NAME_BLOB = CRYPTOAPI_BLOB;
using CERT_RDN_VALUE_BLOB = CRYPTOAPI_BLOB;

struct CRYPT_BIT_STRING_BLOB {
    DWORD cbData;
    BYTE* pbData;
    DWORD cUnusedBits;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CERT_PUBLIC_KEY_INFO {
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_BIT_STRING_BLOB PublicKey;
};

struct CERT_EXTENSION {
    LPSTR pszObjId;
    BOOL fCritical;
    CRYPT_OBJID_BLOB Value;
};

struct CERT_INFO {
    DWORD dwVersion;
    CRYPT_INTEGER_BLOB SerialNumber; // least significant byte first
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    CRYPT_BIT_STRING_BLOB IssuerUniqueId;
    CRYPT_BIT_STRING_BLOB SubjectUniqueId;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};

// A signed structure: its to-be-signed part as DER, the algorithm and the
// signature bits (X509_CERT).
struct CERT_SIGNED_CONTENT_INFO {
    CRYPT_DER_BLOB ToBeSigned;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CRYPT_BIT_STRING_BLOB Signature;
};

// The to-be-signed part of a PKCS#10 request (X509_CERT_REQUEST_TO_BE_SIGNED);
// attributes are kept as their whole DER elements.
struct CERT_REQUEST_INFO {
    DWORD dwVersion;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    DWORD cAttribute;
    CRYPT_DER_BLOB* rgAttribute;
};

// Name values (X509_NAME, X509_NAME_VALUE).
constexpr DWORD CERT_RDN_ANY_TYPE = 0;
constexpr DWORD CERT_RDN_ENCODED_BLOB = 1;
constexpr DWORD CERT_RDN_OCTET_STRING = 2;
constexpr DWORD CERT_RDN_NUMERIC_STRING = 3;
constexpr DWORD CERT_RDN_PRINTABLE_STRING = 4;
constexpr DWORD CERT_RDN_TELETEX_STRING = 5;
constexpr DWORD CERT_RDN_VIDEOTEX_STRING = 6;
constexpr DWORD CERT_RDN_IA5_STRING = 7;
constexpr DWORD CERT_RDN_GRAPHIC_STRING = 8;
constexpr DWORD CERT_RDN_VISIBLE_STRING = 9;
constexpr DWORD CERT_RDN_GENERAL_STRING = 10;
constexpr DWORD CERT_RDN_UNIVERSAL_STRING = 11;
constexpr DWORD CERT_RDN_BMP_STRING = 12;
constexpr DWORD CERT_RDN_UTF8_STRING = 13;

struct CERT_RDN_ATTR {
    LPSTR pszObjId;
    DWORD dwValueType;
    CERT_RDN_VALUE_BLOB Value; // UTF-16 for BMP and UTF-8 strings, UCS-4 for universal strings
};

struct CERT_RDN {
    DWORD cRDNAttr;
    CERT_RDN_ATTR* rgRDNAttr;
};

struct CERT_NAME_INFO {
    DWORD cRDN;
    CERT_RDN* rgRDN;
};

struct CERT_NAME_VALUE {
    DWORD dwValueType;
    CERT_RDN_VALUE_BLOB Value;
};

struct CRYPT_SEQUENCE_OF_ANY {
    DWORD cValue;
    CRYPT_DER_BLOB* rgValue;
};

// Alternative names.
constexpr DWORD CERT_ALT_NAME_OTHER_NAME = 1;
constexpr DWORD CERT_ALT_NAME_RFC822_NAME = 2;
constexpr DWORD CERT_ALT_NAME_DNS_NAME = 3;
constexpr DWORD CERT_ALT_NAME_X400_ADDRESS = 4;
constexpr DWORD CERT_ALT_NAME_DIRECTORY_NAME = 5;
constexpr DWORD CERT_ALT_NAME_EDI_PARTY_NAME = 6;
constexpr DWORD CERT_ALT_NAME_URL = 7;
constexpr DWORD CERT_ALT_NAME_IP_ADDRESS = 8;
constexpr DWORD CERT_ALT_NAME_REGISTERED_ID = 9;

struct CERT_OTHER_NAME {
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Value; // DER of the value inside the explicit tag
};

struct CERT_ALT_NAME_ENTRY {
    DWORD dwAltNameChoice;
    union {
        CERT_OTHER_NAME* pOtherName;
        LPWSTR pwszRfc822Name;
        LPWSTR pwszDNSName;
        CERT_NAME_BLOB DirectoryName;
        LPWSTR pwszURL;
        CRYPT_DATA_BLOB IPAddress;
        LPSTR pszRegisteredID;
    };
};

struct CERT_ALT_NAME_INFO {
    DWORD cAltEntry;
    CERT_ALT_NAME_ENTRY* rgAltEntry;
};

struct CERT_AUTHORITY_KEY_ID2_INFO {
    CRYPT_DATA_BLOB KeyId;
    CERT_ALT_NAME_INFO AuthorityCertIssuer;
    CRYPT_INTEGER_BLOB AuthorityCertSerialNumber;
};

// PUBLICKEYBLOB header: BLOBHEADER followed by RSAPUBKEY, 20 bytes, then
// the modulus least significant byte first.
struct BLOBHEADER {
    BYTE bType;
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};
struct RSAPUBKEY {
    DWORD magic;
    DWORD bitlen;
    DWORD pubexp;
};
static_assert(sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) == 20, "PUBLICKEYBLOB header is 20 bytes");

// One algorithm of a provider (PP_ENUMALGS_EX), 88 bytes.
struct PROV_ENUMALGS_EX {
    ALG_ID aiAlgid;
    DWORD dwDefaultLen;
    DWORD dwMinLen;
    DWORD dwMaxLen;
    DWORD dwProtocols;
    DWORD dwNameLen;
    char szName[20];
    DWORD dwLongNameLen;
    char szLongName[40];
};
static_assert(sizeof(PROV_ENUMALGS_EX) == 88, "PROV_ENUMALGS_EX is 88 bytes");

struct CRYPT_OID_INFO {
    DWORD cbSize;
    LPCSTR pszOID;
    const WCHAR* pwszName;
    DWORD dwGroupId;
    ALG_ID Algid; // the union of Algid / dwValue / dwLength
    CRYPT_DATA_BLOB ExtraInfo;
};

} // namespace qelwin

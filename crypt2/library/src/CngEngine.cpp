// An engine is made through OpenSSL's engine interface, deprecated in
// OpenSSL 3 and without a replacement for keys held outside the process.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "library/CngEngine.h"

#include <platform/CertStore.h>
#include <platform/LastError.h>
#include <platform/NCrypt.h>
#include <platform/TextConv.h>
#include <platform/WinErrorStorage.h>

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace QelCrypt2Lib {
namespace {

using namespace qelwin;

const char kEngineId[] = "cng";
const char kEngineName[] = "NCrypt ENGINE";

enum CngFunction {
    CNG_F_CNG_CTRL = 100,
    CNG_F_CNG_CTX_NEW = 101,
    CNG_F_CNG_CTX_SET_PROVNAME = 102,
    CNG_F_CNG_GET_KEY = 103,
    CNG_F_CNG_GET_PKEY = 104,
    CNG_F_CNG_GET_PROV_INFO = 105,
    CNG_F_CNG_INIT = 106,
    CNG_F_BIND_CNG = 107,
    CNG_F_CNG_LOAD_PRIVKEY = 108,
    CNG_F_CNG_OPEN_STORE = 109,
    CNG_F_CNG_RSA_PRIV_DEC = 110,
    CNG_F_CNG_RSA_PRIV_ENC = 111,
    CNG_F_CNG_CERT_GET_FNAME = 112,
    CNG_F_TO_ASC = 113,
    CNG_F_TO_WIDE = 114,
    CNG_F_RSA_SIGN = 115,
    CNG_F_PKEY_RSA_SIGN = 116,
    CNG_F_ENCODE_PKCS1 = 117,
};

enum CngReason {
    CNG_R_BIND_FAILED = 100,
    CNG_R_CANT_FIND_CNG_CONTEXT = 101,
    CNG_R_DECODE_ERROR = 102,
    CNG_R_ERROR_GETTING_PSS_SALT_LENGTH = 103,
    CNG_R_UNSUPPORTED_PSS_SALT_LENGTH = 104,
    CNG_R_ERROR_SIGNING_HASH = 105,
    CNG_R_DECRYPT_ERROR = 106,
    CNG_R_ENGINE_NOT_INITIALIZED = 107,
    CNG_R_MULTIBYTETOWIDECHAR_ERROR = 108,
    CNG_R_WIDECHARTOMULTIBYTE_ERROR = 109,
    CNG_R_ERROR_GETTING_PADDING = 110,
    CNG_R_ERROR_GETTING_FRIENDLY_NAME = 111,
    CNG_R_ERROR_GETTING_KEY_PROVIDER_INFO = 112,
    CNG_R_ERROR_OPENING_STORE = 113,
    CNG_R_NCRYPTEXPORTKEY_ERROR = 114,
    CNG_R_NCRYPTOPENKEY_ERROR = 115,
    CNG_R_NCRYPTOPENSTORAGEPROVIDER_ERROR = 116,
    CNG_R_TEMPORARILY_UNSUPPORTED_KEY_TYPE = 117,
    CNG_R_UNSUPPORTED_KEY_TYPE = 118,
    CNG_R_UNSUPPORTED_ALGORITHM_NID = 119,
    CNG_R_UNSUPPORTED_PADDING = 120,
    CNG_R_INVALID_LOOKUP_METHOD = 121,
    CNG_R_UNKNOWN_COMMAND = 122,
    CNG_R_ERROR_GETTING_DIGEST = 123,
    CNG_R_INVALID_DIGEST_LENGTH = 124,
    CNG_R_DIGEST_TOO_BIG_FOR_RSA_KEY = 125,
    CNG_R_UNKNOWN_ALGORITHM_TYPE = 126,
    CNG_R_ASN1_OBJECT_UNKNOWN = 127,
};

// Function names, recorded with each error (OpenSSL 3 keeps the name of
// the function, not a number).
struct FunctionName {
    int code;
    const char* name;
};
const FunctionName kFunctionNames[] = {
    {CNG_F_CNG_CTRL, "cng_ctrl"},
    {CNG_F_CNG_CTX_NEW, "cng_ctx_new"},
    {CNG_F_CNG_CTX_SET_PROVNAME, "cng_ctx_set_provname"},
    {CNG_F_CNG_GET_KEY, "cng_get_key"},
    {CNG_F_CNG_GET_PKEY, "cng_get_pkey"},
    {CNG_F_CNG_GET_PROV_INFO, "cng_get_prov_info"},
    {CNG_F_CNG_INIT, "cng_init"},
    {CNG_F_BIND_CNG, "bind_cng"},
    {CNG_F_CNG_LOAD_PRIVKEY, "cng_load_privkey"},
    {CNG_F_CNG_OPEN_STORE, "cng_open_store"},
    {CNG_F_CNG_RSA_PRIV_DEC, "cng_rsa_priv_dec"},
    {CNG_F_CNG_RSA_PRIV_ENC, "cng_rsa_priv_enc"},
    {CNG_F_CNG_CERT_GET_FNAME, "cng_cert_get_fname"},
    {CNG_F_TO_ASC, "to_asc"},
    {CNG_F_TO_WIDE, "to_wide"},
    {CNG_F_RSA_SIGN, "rsa_sign"},
    {CNG_F_PKEY_RSA_SIGN, "pkey_rsa_sign"},
    {CNG_F_ENCODE_PKCS1, "pkey_rsa_sign"},
};

ERR_STRING_DATA kReasonStrings[] = {
    {ERR_PACK(0, 0, CNG_R_BIND_FAILED), "bind failed"},
    {ERR_PACK(0, 0, CNG_R_CANT_FIND_CNG_CONTEXT), "cant find cng context"},
    {ERR_PACK(0, 0, CNG_R_DECODE_ERROR), "decode error"},
    {ERR_PACK(0, 0, CNG_R_ERROR_GETTING_PSS_SALT_LENGTH), "error getting pss salt length"},
    {ERR_PACK(0, 0, CNG_R_UNSUPPORTED_PSS_SALT_LENGTH), "unsupported pss salt length"},
    {ERR_PACK(0, 0, CNG_R_ERROR_SIGNING_HASH), "error signing hash"},
    {ERR_PACK(0, 0, CNG_R_DECRYPT_ERROR), "decrypt error"},
    {ERR_PACK(0, 0, CNG_R_ENGINE_NOT_INITIALIZED), "engine not initialized"},
    {ERR_PACK(0, 0, CNG_R_MULTIBYTETOWIDECHAR_ERROR), "multibytetowidechar error"},
    {ERR_PACK(0, 0, CNG_R_WIDECHARTOMULTIBYTE_ERROR), "widechartomultibyte error"},
    {ERR_PACK(0, 0, CNG_R_ERROR_GETTING_PADDING), "error getting padding"},
    {ERR_PACK(0, 0, CNG_R_ERROR_GETTING_FRIENDLY_NAME), "error getting friendly name"},
    {ERR_PACK(0, 0, CNG_R_ERROR_GETTING_KEY_PROVIDER_INFO), "error getting key provider info"},
    {ERR_PACK(0, 0, CNG_R_ERROR_OPENING_STORE), "error opening store"},
    {ERR_PACK(0, 0, CNG_R_NCRYPTEXPORTKEY_ERROR), "ncryptexportkey error"},
    {ERR_PACK(0, 0, CNG_R_NCRYPTOPENKEY_ERROR), "ncryptopenkey error"},
    {ERR_PACK(0, 0, CNG_R_NCRYPTOPENSTORAGEPROVIDER_ERROR), "ncryptopenstorageprovider error"},
    {ERR_PACK(0, 0, CNG_R_TEMPORARILY_UNSUPPORTED_KEY_TYPE), "temporarily unsupported key type"},
    {ERR_PACK(0, 0, CNG_R_UNSUPPORTED_KEY_TYPE), "unsupported key type"},
    {ERR_PACK(0, 0, CNG_R_UNSUPPORTED_ALGORITHM_NID), "unsupported algorithm nid"},
    {ERR_PACK(0, 0, CNG_R_UNSUPPORTED_PADDING), "unsupported padding"},
    {ERR_PACK(0, 0, CNG_R_INVALID_LOOKUP_METHOD), "invalid lookup method"},
    {ERR_PACK(0, 0, CNG_R_UNKNOWN_COMMAND), "unknown command"},
    {ERR_PACK(0, 0, CNG_R_ERROR_GETTING_DIGEST), "error getting digest"},
    {ERR_PACK(0, 0, CNG_R_INVALID_DIGEST_LENGTH), "invalid digest length"},
    {ERR_PACK(0, 0, CNG_R_DIGEST_TOO_BIG_FOR_RSA_KEY), "digest too big for rsa key"},
    {ERR_PACK(0, 0, CNG_R_UNKNOWN_ALGORITHM_TYPE), "unknown algorithm type"},
    {ERR_PACK(0, 0, CNG_R_ASN1_OBJECT_UNKNOWN), "the asn1 object identifier is not known for this md"},
    {0, nullptr},
};

std::mutex g_errorMutex;
int g_errorLibrary = 0;
bool g_errorStringsLoaded = false;

void LoadCngStrings()
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    if (g_errorLibrary == 0)
        g_errorLibrary = ERR_get_next_error_library();
    if (!g_errorStringsLoaded) {
        ERR_load_strings(g_errorLibrary, kReasonStrings);
        g_errorStringsLoaded = true;
    }
}

void UnloadCngStrings()
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    if (g_errorStringsLoaded) {
        ERR_unload_strings(g_errorLibrary, kReasonStrings);
        g_errorStringsLoaded = false;
    }
}

const char* NameOf(int function)
{
    for (const FunctionName& entry : kFunctionNames)
        if (entry.code == function)
            return entry.name;
    return "";
}

// One error record of the engine's library; a label and a value are added
// as the record's data when given.
void CngError(int function, int reason, const char* label = nullptr, const std::string& value = std::string())
{
    ERR_new();
    ERR_set_debug(__FILE__, __LINE__, NameOf(function));
    ERR_set_error(g_errorLibrary, reason, nullptr);
    if (label != nullptr)
        ERR_add_error_data(2, label, value.c_str());
}

std::string Hex(unsigned long value, bool upper)
{
    char text[32];
    std::snprintf(text, sizeof text, upper ? "%lX" : "%lx", value);
    return text;
}

void StatusError(int function, int reason, SECURITY_STATUS status)
{
    CngError(function, reason, "Error code=0x", Hex(static_cast<uint32_t>(status), true));
}

// The engine context, one per engine.
struct CngContext {
    char* providerName = nullptr;
    long keyType = AT_KEYEXCHANGE;
    char* storeName = nullptr;
    DWORD storeFlags = 0x1C000;
    long lookupMethod = 1;
};

// One loaded key, kept with its RSA object.
struct CngKey {
    const CertContext* certificate = nullptr; // never set here
    NCRYPT_PROV_HANDLE provider = 0;
    NCRYPT_KEY_HANDLE key = 0;
    DWORD keySpec = 0;
};

enum Command : int {
    CNG_CMD_STORE_NAME = ENGINE_CMD_BASE,
    CNG_CMD_STORE_FLAGS = ENGINE_CMD_BASE + 1,
    CNG_CMD_KEY_TYPE = ENGINE_CMD_BASE + 2,
    CNG_CMD_LOOKUP_METHOD = ENGINE_CMD_BASE + 3,
    CNG_CMD_PROVIDER_NAME = ENGINE_CMD_BASE + 4,
};

const ENGINE_CMD_DEFN kCommands[] = {
    {CNG_CMD_STORE_NAME, "store_name", "certificate store name, default \"MY\"", ENGINE_CMD_FLAG_STRING},
    {CNG_CMD_STORE_FLAGS, "store_flags", "Certificate store flags: 1 = system store", ENGINE_CMD_FLAG_NUMERIC},
    {CNG_CMD_PROVIDER_NAME, "provider_name", "Set provider name, (default provider used if not specified)",
     ENGINE_CMD_FLAG_STRING},
    {CNG_CMD_KEY_TYPE, "key_type", "Key type: 1=AT_KEYEXCHANGE (default), 2=AT_SIGNATURE", ENGINE_CMD_FLAG_NUMERIC},
    {CNG_CMD_LOOKUP_METHOD, "lookup_method", "Set key lookup method (1=substring, 2=friendlyname, 3=container name)",
     ENGINE_CMD_FLAG_NUMERIC},
    {0, nullptr, nullptr, 0},
};

constexpr DWORD kCurrentUserBit = 0x10000;
constexpr DWORD kLocalMachineBit = 0x20000;

std::once_flag g_indexesOnce;
int g_engineIndex = -1;
int g_x509Index = -1;
int g_rsaIndex = -1;
RSA_METHOD* g_rsaMethod = nullptr;
std::once_flag g_methodsOnce;
// Each engine's RSA key method; OpenSSL frees it with its engine.
std::mutex g_pkeyMethodsMutex;
std::map<const ENGINE*, EVP_PKEY_METHOD*> g_pkeyMethods;
const int kPkeyNids[] = {EVP_PKEY_RSA};

CngContext* ContextOf(ENGINE* engine)
{
    if (g_engineIndex < 0)
        return nullptr;
    return static_cast<CngContext*>(ENGINE_get_ex_data(engine, g_engineIndex));
}

CngContext* NewContext()
{
    auto* context = static_cast<CngContext*>(OPENSSL_zalloc(sizeof(CngContext)));
    if (context == nullptr) {
        CngError(CNG_F_CNG_CTX_NEW, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    *context = CngContext();
    return context;
}

void FreeContext(CngContext* context)
{
    if (context == nullptr)
        return;
    OPENSSL_free(context->providerName);
    OPENSSL_free(context->storeName);
    OPENSSL_free(context);
}

std::optional<std::wstring> ToWide(const char* text)
{
    std::optional<std::wstring> wide = Utf8ToWide(text != nullptr ? text : "");
    if (!wide)
        CngError(CNG_F_TO_WIDE, CNG_R_MULTIBYTETOWIDECHAR_ERROR);
    return wide;
}

bool SetProviderName(CngContext* context, const char* name)
{
    const std::optional<std::wstring> wide = ToWide(name);
    if (!wide)
        return false;
    NCRYPT_PROV_HANDLE provider = 0;
    const SECURITY_STATUS status = NCryptOpenStorageProvider(&provider, wide->c_str(), 0);
    if (status != ERROR_SUCCESS) {
        StatusError(CNG_F_CNG_CTX_SET_PROVNAME, CNG_R_NCRYPTOPENSTORAGEPROVIDER_ERROR, status);
        return false;
    }
    NCryptFreeObject(provider);
    char* copy = OPENSSL_strdup(name);
    if (copy == nullptr) {
        CngError(CNG_F_CNG_CTX_SET_PROVNAME, ERR_R_MALLOC_FAILURE);
        return false;
    }
    OPENSSL_free(context->providerName);
    context->providerName = copy;
    return true;
}

void FreeKey(CngKey* key)
{
    if (key == nullptr)
        return;
    if (key->key != 0)
        NCryptFreeObject(key->key);
    if (key->provider != 0)
        NCryptFreeObject(key->provider);
    OPENSSL_free(key);
}

CngKey* GetKey(const CngContext* context, const std::wstring& container, const std::wstring& provider,
               DWORD keySpec)
{
    auto* key = static_cast<CngKey*>(OPENSSL_zalloc(sizeof(CngKey)));
    if (key == nullptr) {
        CngError(CNG_F_CNG_GET_KEY, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    SECURITY_STATUS status = NCryptOpenStorageProvider(&key->provider, provider.c_str(), 0);
    if (status != ERROR_SUCCESS) {
        key->provider = 0;
        StatusError(CNG_F_CNG_GET_KEY, CNG_R_NCRYPTOPENSTORAGEPROVIDER_ERROR, status);
        FreeKey(key);
        return nullptr;
    }
    const DWORD flags = (context->storeFlags & kLocalMachineBit) != 0 ? NCRYPT_MACHINE_KEY_FLAG : 0;
    status = NCryptOpenKey(key->provider, &key->key, container.c_str(), keySpec, flags);
    if (status != ERROR_SUCCESS) {
        key->key = 0;
        StatusError(CNG_F_CNG_GET_KEY, CNG_R_NCRYPTOPENKEY_ERROR, status);
        FreeKey(key);
        return nullptr;
    }
    key->keySpec = keySpec;
    return key;
}

std::unique_ptr<CertStore> OpenStore(const CngContext* context)
{
    const std::optional<std::wstring> name = ToWide(context->storeName != nullptr ? context->storeName : "MY");
    if (!name)
        return nullptr;
    std::unique_ptr<CertStore> store = CertStore::OpenSystem(*name, context->storeFlags);
    if (!store)
        CngError(CNG_F_CNG_OPEN_STORE, CNG_R_ERROR_OPENING_STORE, "Error code=0x", Hex(GetLastError(), true));
    return store;
}

std::optional<CertContext> FindCertificate(const CertStore& store, long method, const char* keyId)
{
    if (method == 1) {
        const std::string text(keyId);
        return store.FindFirst(CERT_FIND_SUBJECT_STR_A, CertBytes(text.begin(), text.end()));
    }
    // Friendly names: the stand-in's certificates carry none.
    return std::nullopt;
}

CngKey* FindKey(const CngContext* context, const char* keyId)
{
    if (context->lookupMethod == 1 || context->lookupMethod == 2) {
        std::unique_ptr<CertStore> store = OpenStore(context);
        if (!store)
            return nullptr;
        const std::optional<CertContext> certificate = FindCertificate(*store, context->lookupMethod, keyId);
        if (!certificate)
            return nullptr;
        const std::optional<CertKeyProvInfo>& info = certificate->KeyProvInfo();
        if (!info) {
            CngError(CNG_F_CNG_GET_PROV_INFO, CNG_R_ERROR_GETTING_KEY_PROVIDER_INFO, "Error code=0x",
                     Hex(static_cast<uint32_t>(CRYPT_E_NOT_FOUND), true));
            return nullptr;
        }
        return GetKey(context, info->containerName, info->providerName, info->keySpec);
    }
    if (context->lookupMethod == 3) {
        const std::optional<std::wstring> container = ToWide(keyId);
        const std::optional<std::wstring> provider = ToWide(context->providerName);
        if (!container || !provider)
            return nullptr;
        return GetKey(context, *container, *provider, static_cast<DWORD>(context->keyType));
    }
    return nullptr;
}

bool IsTemporarilyUnsupported(ULONG magic)
{
    switch (magic) {
    case BCRYPT_ECDSA_PUBLIC_P256_MAGIC:
    case BCRYPT_ECDSA_PUBLIC_P384_MAGIC:
    case BCRYPT_ECDSA_PUBLIC_P521_MAGIC:
    case BCRYPT_ECDH_PUBLIC_P256_MAGIC:
    case BCRYPT_ECDH_PUBLIC_P384_MAGIC:
    case BCRYPT_ECDH_PUBLIC_P521_MAGIC:
    case BCRYPT_DSA_PUBLIC_MAGIC:
    case BCRYPT_DH_PUBLIC_MAGIC: return true;
    default: return false;
    }
}

// The RSA key of the provider's key as an EVP_PKEY; `taken` tells whether
// the RSA object took the key context (then freed with it).
EVP_PKEY* GetPkey(ENGINE* engine, CngKey* key, bool& taken)
{
    taken = false;
    DWORD size = 0;
    SECURITY_STATUS status = NCryptExportKey(key->key, 0, BCRYPT_PUBLIC_KEY_BLOB, nullptr, nullptr, 0, &size, 0);
    std::vector<unsigned char> blob;
    if (status == ERROR_SUCCESS) {
        blob.resize(size);
        status = NCryptExportKey(key->key, 0, BCRYPT_PUBLIC_KEY_BLOB, nullptr, blob.data(), size, &size, 0);
    }
    if (status != ERROR_SUCCESS || size > blob.size()) {
        StatusError(CNG_F_CNG_GET_PKEY, CNG_R_NCRYPTEXPORTKEY_ERROR, status);
        return nullptr;
    }
    blob.resize(size);
    ULONG magic = 0;
    if (blob.size() >= sizeof magic)
        std::memcpy(&magic, blob.data(), sizeof magic);
    if (magic != BCRYPT_RSAPUBLIC_MAGIC) {
        CngError(CNG_F_CNG_GET_PKEY,
                 IsTemporarilyUnsupported(magic) ? CNG_R_TEMPORARILY_UNSUPPORTED_KEY_TYPE : CNG_R_UNSUPPORTED_KEY_TYPE,
                 "Magic=0x", Hex(magic, true));
        return nullptr;
    }
    BCRYPT_RSAKEY_BLOB header = {};
    if (blob.size() < sizeof header) {
        CngError(CNG_F_CNG_GET_PKEY, CNG_R_UNSUPPORTED_KEY_TYPE, "Magic=0x", Hex(magic, true));
        return nullptr;
    }
    std::memcpy(&header, blob.data(), sizeof header);
    const size_t available = blob.size() - sizeof header;
    if (header.cbPublicExp > available || header.cbModulus > available - header.cbPublicExp) {
        CngError(CNG_F_CNG_GET_PKEY, CNG_R_UNSUPPORTED_KEY_TYPE, "Magic=0x", Hex(magic, true));
        return nullptr;
    }
    const unsigned char* exponent = blob.data() + sizeof header;
    BIGNUM* e = BN_bin2bn(exponent, static_cast<int>(header.cbPublicExp), nullptr);
    BIGNUM* n = BN_bin2bn(exponent + header.cbPublicExp, static_cast<int>(header.cbModulus), nullptr);
    if (e == nullptr || n == nullptr) {
        BN_free(e);
        BN_free(n);
        CngError(CNG_F_CNG_GET_PKEY, ERR_R_BN_LIB);
        return nullptr;
    }
    RSA* rsa = RSA_new_method(engine);
    if (rsa == nullptr || RSA_set0_key(rsa, n, e, nullptr) != 1) {
        BN_free(e);
        BN_free(n);
        RSA_free(rsa);
        CngError(CNG_F_CNG_GET_PKEY, ERR_R_RSA_LIB);
        return nullptr;
    }
    if (RSA_set_ex_data(rsa, g_rsaIndex, key) != 1) {
        RSA_free(rsa);
        CngError(CNG_F_CNG_GET_PKEY, ERR_R_RSA_LIB);
        return nullptr;
    }
    taken = true;
    EVP_PKEY* pkey = EVP_PKEY_new();
    if (pkey == nullptr || EVP_PKEY_assign_RSA(pkey, rsa) != 1) {
        EVP_PKEY_free(pkey);
        RSA_free(rsa);
        CngError(CNG_F_CNG_GET_PKEY, ERR_R_EVP_LIB);
        return nullptr;
    }
    return pkey;
}

DWORD CngPadding(int padding)
{
    switch (padding) {
    case RSA_PKCS1_PADDING: return NCRYPT_PAD_PKCS1_FLAG;
    case RSA_NO_PADDING: return NCRYPT_NO_PADDING_FLAG;
    case RSA_PKCS1_OAEP_PADDING: return NCRYPT_PAD_OAEP_FLAG;
    case RSA_PKCS1_PSS_PADDING: return NCRYPT_PAD_PSS_FLAG;
    default: return 0xFFFFFFFF;
    }
}

const wchar_t* CngHashName(int nid)
{
    switch (nid) {
    case NID_md5: return L"MD5";
    case NID_sha1: return L"SHA1";
    case NID_md4: return L"MD4";
    case NID_sha256: return L"SHA256";
    case NID_sha384: return L"SHA384";
    case NID_sha512: return L"SHA512";
    default: return nullptr;
    }
}

int RsaPrivateEncrypt(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    const DWORD flags = CngPadding(padding);
    const unsigned char* cursor = from;
    X509_SIG* digestInfo = d2i_X509_SIG(nullptr, &cursor, length);
    if (digestInfo == nullptr) {
        CngError(CNG_F_CNG_RSA_PRIV_ENC, CNG_R_DECODE_ERROR);
        return -1;
    }
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(digestInfo, &algorithm, &digest);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    const int nid = OBJ_obj2nid(oid);
    const wchar_t* hashName = CngHashName(nid);
    if (hashName == nullptr) {
        X509_SIG_free(digestInfo);
        CngError(CNG_F_CNG_RSA_PRIV_ENC, CNG_R_UNSUPPORTED_ALGORITHM_NID, "NID=0x",
                 Hex(static_cast<unsigned long>(nid), false));
        return -1;
    }
    const int digestLength = ASN1_STRING_length(digest);
    BCRYPT_PKCS1_PADDING_INFO pkcs1 = {hashName};
    BCRYPT_PSS_PADDING_INFO pss = {hashName, static_cast<ULONG>(digestLength)};
    void* info = flags == NCRYPT_PAD_PKCS1_FLAG ? static_cast<void*>(&pkcs1)
                 : flags == NCRYPT_PAD_PSS_FLAG ? static_cast<void*>(&pss)
                                                : nullptr;
    const auto* key = static_cast<const CngKey*>(RSA_get_ex_data(rsa, g_rsaIndex));
    DWORD written = 0;
    const SECURITY_STATUS status =
        NCryptSignHash(key != nullptr ? key->key : 0, info, ASN1_STRING_get0_data(digest),
                       static_cast<DWORD>(digestLength), to, static_cast<DWORD>(RSA_size(rsa)), &written, flags);
    X509_SIG_free(digestInfo);
    if (status != ERROR_SUCCESS) {
        StatusError(CNG_F_CNG_RSA_PRIV_ENC, CNG_R_ERROR_SIGNING_HASH, status);
        return -1;
    }
    return static_cast<int>(written);
}

int RsaPrivateDecrypt(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding)
{
    const DWORD flags = CngPadding(padding);
    if (flags == 0xFFFFFFFF) {
        CngError(CNG_F_CNG_RSA_PRIV_DEC, CNG_R_UNSUPPORTED_PADDING, "padding=", std::to_string(padding));
        return -1;
    }
    const auto* key = static_cast<const CngKey*>(RSA_get_ex_data(rsa, g_rsaIndex));
    DWORD written = 0;
    const SECURITY_STATUS status = NCryptDecrypt(key != nullptr ? key->key : 0, from, static_cast<DWORD>(length),
                                                 nullptr, to, static_cast<DWORD>(length), &written, flags);
    if (status != ERROR_SUCCESS) {
        StatusError(CNG_F_CNG_RSA_PRIV_DEC, CNG_R_DECRYPT_ERROR, status);
        return -1;
    }
    return static_cast<int>(written);
}

int RsaFinish(RSA* rsa)
{
    FreeKey(static_cast<CngKey*>(RSA_get_ex_data(rsa, g_rsaIndex)));
    RSA_set_ex_data(rsa, g_rsaIndex, nullptr);
    return 1;
}

// The DER DigestInfo of the digest: null with an error record when the
// digest has no object identifier.
unsigned char* EncodeDigestInfo(const EVP_MD* md, const unsigned char* digest, size_t digestLength, int& encodedLength)
{
    const int nid = EVP_MD_get_type(md);
    ASN1_OBJECT* oid = OBJ_nid2obj(nid);
    if (oid == nullptr) {
        CngError(CNG_F_ENCODE_PKCS1, CNG_R_UNKNOWN_ALGORITHM_TYPE);
        return nullptr;
    }
    if (OBJ_length(oid) == 0) {
        CngError(CNG_F_ENCODE_PKCS1, CNG_R_ASN1_OBJECT_UNKNOWN);
        return nullptr;
    }
    X509_SIG* sig = X509_SIG_new();
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* octets = nullptr;
    unsigned char* encoded = nullptr;
    encodedLength = 0;
    if (sig != nullptr) {
        X509_SIG_getm(sig, &algorithm, &octets);
        if (X509_ALGOR_set0(algorithm, oid, V_ASN1_NULL, nullptr) == 1 &&
            ASN1_OCTET_STRING_set(octets, digest, static_cast<int>(digestLength)) == 1)
            encodedLength = i2d_X509_SIG(sig, &encoded);
    }
    X509_SIG_free(sig);
    if (encodedLength <= 0) {
        OPENSSL_free(encoded);
        CngError(CNG_F_ENCODE_PKCS1, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    return encoded;
}

int RsaSign(const EVP_MD* md, const unsigned char* digest, size_t digestLength, unsigned char* signature,
            size_t* signatureLength, RSA* rsa, int padding)
{
    int encodedLength = 0;
    unsigned char* encoded = EncodeDigestInfo(md, digest, digestLength, encodedLength);
    if (encoded == nullptr)
        return 0;
    const int size = RSA_size(rsa);
    bool fits = false;
    if (padding == RSA_PKCS1_PADDING) {
        fits = encodedLength <= size - RSA_PKCS1_PADDING_SIZE;
    } else {
        const int messageLength = (RSA_bits(rsa) - 1) % 8 == 0 ? size - 1 : size;
        fits = static_cast<int>(digestLength) + 2 <= messageLength;
    }
    int result = 0;
    if (!fits) {
        CngError(CNG_F_RSA_SIGN, CNG_R_DIGEST_TOO_BIG_FOR_RSA_KEY);
    } else {
        const int written = RSA_private_encrypt(encodedLength, encoded, signature, rsa, padding);
        if (written > 0) {
            *signatureLength = static_cast<size_t>(written);
            result = 1;
        }
    }
    OPENSSL_clear_free(encoded, static_cast<size_t>(encodedLength));
    return result;
}

int PkeyRsaSign(EVP_PKEY_CTX* context, unsigned char* signature, size_t* signatureLength, const unsigned char* digest,
                size_t digestLength)
{
    const EVP_MD* md = nullptr;
    if (EVP_PKEY_CTX_get_signature_md(context, &md) <= 0 || md == nullptr) {
        CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_ERROR_GETTING_DIGEST);
        return 0;
    }
    int padding = 0;
    if (EVP_PKEY_CTX_get_rsa_padding(context, &padding) <= 0) {
        CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_ERROR_GETTING_PADDING);
        return 0;
    }
    if (digestLength != static_cast<size_t>(EVP_MD_get_size(md))) {
        CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_INVALID_DIGEST_LENGTH);
        return 0;
    }
    const int nid = EVP_MD_get_type(md);
    if (nid == NID_mdc2 || nid == NID_md5_sha1) {
        CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_UNSUPPORTED_ALGORITHM_NID);
        return 0;
    }
    if (padding == RSA_PKCS1_PSS_PADDING) {
        const EVP_MD* mgf1 = nullptr;
        if (EVP_PKEY_CTX_get_rsa_mgf1_md(context, &mgf1) <= 0 || mgf1 == nullptr || EVP_MD_get_type(mgf1) != nid)
            return -1;
        int saltLength = 0;
        if (EVP_PKEY_CTX_get_rsa_pss_saltlen(context, &saltLength) <= 0) {
            CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_ERROR_GETTING_PSS_SALT_LENGTH);
            return 0;
        }
        if (saltLength != RSA_PSS_SALTLEN_DIGEST) {
            CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_UNSUPPORTED_PSS_SALT_LENGTH);
            return 0;
        }
    } else if (padding != RSA_PKCS1_PADDING) {
        CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_UNSUPPORTED_PADDING, "padding=", std::to_string(padding));
        return 0;
    }
    EVP_PKEY* pkey = EVP_PKEY_CTX_get0_pkey(context);
    RSA* rsa = pkey != nullptr ? const_cast<RSA*>(EVP_PKEY_get0_RSA(pkey)) : nullptr;
    if (rsa == nullptr) {
        CngError(CNG_F_PKEY_RSA_SIGN, CNG_R_CANT_FIND_CNG_CONTEXT);
        return 0;
    }
    return RsaSign(md, digest, digestLength, signature, signatureLength, rsa, padding);
}

int PkeyMethods(ENGINE* engine, EVP_PKEY_METHOD** method, const int** nids, int nid)
{
    if (method == nullptr) {
        *nids = kPkeyNids;
        return 1;
    }
    *method = nullptr;
    if (nid != EVP_PKEY_RSA)
        return 0;
    std::lock_guard<std::mutex> lock(g_pkeyMethodsMutex);
    const auto found = g_pkeyMethods.find(engine);
    if (found == g_pkeyMethods.end())
        return 0;
    *method = found->second;
    return 1;
}

// A copy of OpenSSL's RSA key method that signs through rsa_sign.
EVP_PKEY_METHOD* NewPkeyMethod()
{
    const EVP_PKEY_METHOD* standard = EVP_PKEY_meth_find(EVP_PKEY_RSA);
    EVP_PKEY_METHOD* method = EVP_PKEY_meth_new(EVP_PKEY_RSA, EVP_PKEY_FLAG_AUTOARGLEN);
    if (method == nullptr || standard == nullptr) {
        EVP_PKEY_meth_free(method);
        return nullptr;
    }
    EVP_PKEY_meth_copy(method, standard);
    int (*signInit)(EVP_PKEY_CTX*) = nullptr;
    EVP_PKEY_meth_get_sign(method, &signInit, nullptr);
    EVP_PKEY_meth_set_sign(method, signInit, PkeyRsaSign);
    return method;
}

int CngInit(ENGINE* engine)
{
    std::call_once(g_indexesOnce, [] {
        g_engineIndex = ENGINE_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        g_x509Index = X509_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        g_rsaIndex = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        const RSA_METHOD* standard = RSA_PKCS1_OpenSSL();
        RSA_meth_set_pub_enc(g_rsaMethod, RSA_meth_get_pub_enc(standard));
        RSA_meth_set_pub_dec(g_rsaMethod, RSA_meth_get_pub_dec(standard));
        RSA_meth_set_mod_exp(g_rsaMethod, RSA_meth_get_mod_exp(standard));
        RSA_meth_set_bn_mod_exp(g_rsaMethod, RSA_meth_get_bn_mod_exp(standard));
    });
    if (g_engineIndex < 0 || g_rsaIndex < 0) {
        CngError(CNG_F_CNG_INIT, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    CngContext* context = NewContext();
    if (context == nullptr) {
        CngError(CNG_F_CNG_INIT, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    FreeContext(ContextOf(engine));
    ENGINE_set_ex_data(engine, g_engineIndex, context);
    return 1;
}

int CngFinish(ENGINE* engine)
{
    FreeContext(ContextOf(engine));
    if (g_engineIndex >= 0)
        ENGINE_set_ex_data(engine, g_engineIndex, nullptr);
    return 1;
}

int CngDestroy(ENGINE* engine)
{
    {
        std::lock_guard<std::mutex> lock(g_pkeyMethodsMutex);
        g_pkeyMethods.erase(engine); // freed by OpenSSL already
    }
    UnloadCngStrings();
    return 1;
}

int CngCtrl(ENGINE* engine, int command, long number, void* pointer, void (*)(void))
{
    CngContext* context = ContextOf(engine);
    if (g_engineIndex < 0 || context == nullptr) {
        CngError(CNG_F_CNG_CTRL, CNG_R_ENGINE_NOT_INITIALIZED);
        return 0;
    }
    switch (command) {
    case CNG_CMD_STORE_NAME: {
        char* copy = pointer != nullptr ? OPENSSL_strdup(static_cast<const char*>(pointer)) : nullptr;
        if (copy == nullptr) {
            CngError(CNG_F_CNG_CTRL, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        OPENSSL_free(context->storeName);
        context->storeName = copy;
        return 1;
    }
    case CNG_CMD_STORE_FLAGS:
        if ((number & 1) != 0)
            context->storeFlags = (context->storeFlags & ~kCurrentUserBit) | kLocalMachineBit;
        else
            context->storeFlags = (context->storeFlags & ~kLocalMachineBit) | kCurrentUserBit;
        return 1;
    case CNG_CMD_KEY_TYPE: context->keyType = number; return 1;
    case CNG_CMD_LOOKUP_METHOD:
        if (number < 1 || number > 3) {
            CngError(CNG_F_CNG_CTRL, CNG_R_INVALID_LOOKUP_METHOD);
            return 0;
        }
        context->lookupMethod = number;
        return 1;
    case CNG_CMD_PROVIDER_NAME:
        if (pointer == nullptr) {
            CngError(CNG_F_CNG_CTRL, CNG_R_NCRYPTOPENSTORAGEPROVIDER_ERROR);
            return 0;
        }
        return SetProviderName(context, static_cast<const char*>(pointer)) ? 1 : 0;
    default: CngError(CNG_F_CNG_CTRL, CNG_R_UNKNOWN_COMMAND); return 0;
    }
}

EVP_PKEY* CngLoadPrivateKey(ENGINE* engine, const char* keyId, UI_METHOD*, void*)
{
    const CngContext* context = ContextOf(engine);
    if (context == nullptr) {
        CngError(CNG_F_CNG_LOAD_PRIVKEY, CNG_R_CANT_FIND_CNG_CONTEXT);
        return nullptr;
    }
    if (keyId == nullptr)
        return nullptr;
    CngKey* key = FindKey(context, keyId);
    if (key == nullptr)
        return nullptr;
    bool taken = false;
    EVP_PKEY* pkey = GetPkey(engine, key, taken);
    if (pkey == nullptr && !taken)
        FreeKey(key);
    return pkey;
}

// The RSA method, one for the process: keys keep it after their engine goes.
bool MakeRsaMethod()
{
    std::call_once(g_methodsOnce, [] {
        g_rsaMethod = RSA_meth_new("NCrypt RSA method", 0);
        if (g_rsaMethod != nullptr) {
            RSA_meth_set_priv_enc(g_rsaMethod, RsaPrivateEncrypt);
            RSA_meth_set_priv_dec(g_rsaMethod, RsaPrivateDecrypt);
            RSA_meth_set_finish(g_rsaMethod, RsaFinish);
        }
    });
    return g_rsaMethod != nullptr;
}

bool MakePkeyMethod(ENGINE* engine)
{
    EVP_PKEY_METHOD* method = NewPkeyMethod();
    if (method == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(g_pkeyMethodsMutex);
    g_pkeyMethods[engine] = method;
    return true;
}

int BindCng(ENGINE* engine)
{
    LoadCngStrings();
    if (!MakeRsaMethod() || !MakePkeyMethod(engine) || !ENGINE_set_id(engine, kEngineId) || !ENGINE_set_name(engine, kEngineName) ||
        !ENGINE_set_flags(engine, ENGINE_FLAGS_NO_REGISTER_ALL) || !ENGINE_set_init_function(engine, CngInit) ||
        !ENGINE_set_finish_function(engine, CngFinish) || !ENGINE_set_destroy_function(engine, CngDestroy) ||
        !ENGINE_set_RSA(engine, g_rsaMethod) || !ENGINE_set_load_privkey_function(engine, CngLoadPrivateKey) ||
        !ENGINE_set_cmd_defns(engine, kCommands) || !ENGINE_set_ctrl_function(engine, CngCtrl) ||
        !ENGINE_set_pkey_meths(engine, PkeyMethods)) {
        CngError(CNG_F_BIND_CNG, CNG_R_BIND_FAILED);
        return 0;
    }
    return 1;
}

} // namespace

bool LoadCngEngine()
{
    ENGINE* engine = ENGINE_new();
    if (engine == nullptr)
        return false;
    if (!BindCng(engine)) {
        ENGINE_free(engine);
        return false;
    }
    const bool added = ENGINE_add(engine) != 0;
    ENGINE_free(engine);
    ERR_clear_error();
    return added;
}

} // namespace QelCrypt2Lib

// The objects behind the handles of our CryptoAPI stand-in: providers with
// their algorithms, contexts, keys and hashes, each handle checked against
// the live ones before use.
#pragma once

#include <openssl/evp.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CryptoApiTypes.h"
#include "platform/FileLock.h"

namespace qelwin {

struct SoftwareProvider {
    const char* name;
    DWORD type;
};
// The installed providers, in enumeration order.
const std::vector<SoftwareProvider>& SoftwareProviders();
const SoftwareProvider* FindSoftwareProvider(const std::string& name, DWORD type);
// The algorithms a provider type offers, in PP_ENUMALGS_EX order.
const std::vector<PROV_ENUMALGS_EX>& ProviderAlgorithms(DWORD type);
bool ProviderHasAlgorithm(DWORD type, ALG_ID algorithm);

// The library context of the legacy algorithms (MD4, DES, RC2, RC4) and the
// default ones; null when it cannot be had.
OSSL_LIB_CTX* LegacyLibraryContext();
// The OpenSSL digest of a hash algorithm (MD4 from the legacy provider);
// null when there is none.
const EVP_MD* DigestOf(ALG_ID algorithm);

class ScriptedCsp;
// The token of a card CSP's context (CryptoApiCardCsp.cpp).
struct CardToken;
// The installed scripted CSP of that name and type, or null.
ScriptedCsp* FindScriptedCsp(const std::string& name, DWORD type, const SoftwareProvider** provider);

struct ProviderContext {
    const SoftwareProvider* provider = nullptr;
    ScriptedCsp* scripted = nullptr;
    std::string container; // empty for a verification context
    size_t enumAlgIndex = 0;
    size_t enumContainerIndex = 0;
    std::shared_ptr<CardToken> card; // set for a card CSP
};

// The provider type whose algorithms a context offers: those of the
// enhanced RSA and AES provider for a card CSP, which hashes with SHA-2 as
// Windows' smart-card CSP does.
inline DWORD AlgorithmTypeOf(const ProviderContext& context) {
    return context.card ? PROV_RSA_AES : context.provider->type;
}

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

// A session key's secret and cipher state (CryptoApiSessionKey.cpp).
struct SessionKey;
struct SessionKeyFree {
    void operator()(SessionKey* key) const;
};

struct KeyObject {
    EvpKey key; // null for a session key
    ALG_ID algorithm = CALG_RSA_KEYX;
    std::string container; // empty for an imported public key
    std::unique_ptr<SessionKey, SessionKeyFree> session;
    ScriptedCsp* scripted = nullptr;
    std::shared_ptr<CardToken> card; // a card key: `key` is its public key
};

struct EvpMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

struct HashObject {
    HCRYPTPROV provider = 0;
    ALG_ID algorithm = 0;
    const EVP_MD* digest = nullptr;
    std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> context;
    std::vector<uint8_t> value; // set once the hashing has ended
    bool finished = false;
};

// Live objects by handle. A handle is the object's address; an unknown one
// is refused with `badHandleCode`.
template <class T>
class HandleTable {
public:
    explicit HandleTable(uint32_t badHandleCode) : m_badHandleCode(badHandleCode) {}
    ULONG_PTR Add(std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto handle = reinterpret_cast<ULONG_PTR>(object.get());
        m_objects[handle] = std::shared_ptr<T>(std::move(object));
        return handle;
    }
    // The object, or null with the last error set.
    std::shared_ptr<T> Get(ULONG_PTR handle) const;
    bool Remove(ULONG_PTR handle);

private:
    uint32_t m_badHandleCode;
    mutable std::mutex m_mutex;
    std::map<ULONG_PTR, std::shared_ptr<T>> m_objects;
};

HandleTable<ProviderContext>& ProviderHandles();
HandleTable<KeyObject>& KeyHandles();
HandleTable<HashObject>& HashHandles();

// The private key of a container; null with NTE_BAD_KEYSET when it has none.
EvpKey ReadContainerKey(const std::string& container);
// A file of the key folder ("<container>", "<container>.cer", ...), reached
// through the folder held open while this lives: the folder is never a link
// and is used only when it is the process' own and no one else may write it
// (ReachKeyFile). Path() is empty, so that every call on it fails, when the
// folder is missing or not the process' own.
class KeyFolderFile {
public:
    explicit KeyFolderFile(const std::string& name, bool create = false);
    const char* Path() const { return m_path.c_str(); }
    // The folder's descriptor (-1 when not reached).
    int Folder() const { return m_folder.Get(); }

private:
    FileDescriptor m_folder;
    std::string m_path;
};
// The container's key file exists (it may hold no key yet).
bool ContainerExists(const std::string& container);
// Stores the key as the container's (0600), with its export permission.
bool WriteContainerKey(const std::string& container, EVP_PKEY* key, bool exportable);
bool ContainerKeyExportable(const std::string& container);
// Creates the empty container; removes it with its files.
bool CreateContainer(const std::string& container);
bool RemoveContainer(const std::string& container);

// CryptGenKey of an RSA key pair in the context's container, PRIVATEKEYBLOB
// import and export (CryptoApiKeyset.cpp).
// The 20-byte header of an RSA key blob; false (NTE_BAD_DATA) when shorter.
bool ReadRsaBlobHeader(const BYTE* data, DWORD dataLength, BLOBHEADER& header, RSAPUBKEY& rsa);
BOOL GenerateContainerKey(const ProviderContext& context, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);
BOOL ImportPrivateBlob(const ProviderContext& context, const BYTE* data, DWORD dataLength, DWORD flags,
                       HCRYPTKEY* key);
BOOL ExportPrivateBlob(const KeyObject& key, BYTE* data, DWORD* dataLength);

// The session-key side of the key calls (CryptoApiSessionKey.cpp):
// CryptImportKey of a SIMPLEBLOB, CryptExportKey of one, and the key
// parameters of a session key.
BOOL ImportSimpleBlob(const ProviderContext& context, const BYTE* data, DWORD dataLength, HCRYPTKEY exchangeKey,
                      DWORD flags, HCRYPTKEY* key);
BOOL ExportSimpleBlob(const KeyObject& key, HCRYPTKEY exchangeKey, DWORD flags, BYTE* data, DWORD* dataLength);
BOOL GetSessionKeyParam(const KeyObject& key, DWORD param, BYTE* data, DWORD* dataLength);
BOOL SetSessionKeyParam(const KeyObject& key, DWORD param, const BYTE* data);

// Copies `bytes` out by the size protocol: a null `data` asks the size, a
// buffer too small gets ERROR_MORE_DATA.
BOOL DeliverBytes(const void* bytes, size_t size, BYTE* data, DWORD* dataLength);

} // namespace qelwin

/*
 * Holds what the CryptoAPI calls share: the fixed provider and algorithm tables, the tables of
 * live handles, access to the private key files and the size-query protocol for output. A call
 * turns its handle into an object through one of three handle tables, works on the shared
 * reference it gets, and hands its result back through DeliverBytes. Handle lookups,
 * ReadContainerKey and DeliverBytes set the last error when they fail; the provider, algorithm and
 * digest lookups just answer null or false. The provider and algorithm tables are built on first
 * use and do not change afterwards, so pointers into them may be kept.
 */
#include "CryptoApiObjects.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "FileReplace.h"
#include "platform/CryptoApiProvider.h"
#include "platform/Folders.h"
#include "platform/LastError.h"
#include "platform/PrivateKeyDecoding.h"
#include "platform/RegularFile.h"
#include "platform/WinError.h"

namespace qelwin {

const std::vector<SoftwareProvider>& SoftwareProviders() {
    static const std::vector<SoftwareProvider> providers = {
        {"Microsoft Base Cryptographic Provider v1.0", PROV_RSA_FULL},
        {"Microsoft Enhanced Cryptographic Provider v1.0", PROV_RSA_FULL},
        {"Microsoft Enhanced RSA and AES Cryptographic Provider", PROV_RSA_AES},
        {"Microsoft Strong Cryptographic Provider", PROV_RSA_FULL},
    };
    return providers;
}

// Name (ignoring case) and type must both match: "Microsoft Strong Cryptographic Provider" with
// PROV_RSA_AES gives null. The result points into the static table, so a context can hold it
// without owning it.
const SoftwareProvider* FindSoftwareProvider(const std::string& name, DWORD type) {
    for (const SoftwareProvider& p : SoftwareProviders())
        if (strcasecmp(p.name, name.c_str()) == 0 && p.type == type)
            return &p;
    return nullptr;
}

namespace {

PROV_ENUMALGS_EX Algorithm(ALG_ID id, DWORD defaultLen, DWORD minLen, DWORD maxLen, const char* name,
                           const char* longName) {
    PROV_ENUMALGS_EX row{};
    row.aiAlgid = id;
    row.dwDefaultLen = defaultLen;
    row.dwMinLen = minLen;
    row.dwMaxLen = maxLen;
    // The row starts zeroed and at most size - 1 characters are copied, so a longer name is cut
    // but still terminated.
    std::strncpy(row.szName, name, sizeof row.szName - 1);
    // The stored length counts the terminator: "RC2" gives 4.
    row.dwNameLen = static_cast<DWORD>(std::strlen(row.szName) + 1);
    std::strncpy(row.szLongName, longName, sizeof row.szLongName - 1);
    row.dwLongNameLen = static_cast<DWORD>(std::strlen(row.szLongName) + 1);
    return row;
}

std::vector<PROV_ENUMALGS_EX> FullAlgorithms() {
    return {
        Algorithm(CALG_RC2, 128, 40, 128, "RC2", "RSA Data Security's RC2"),
        Algorithm(CALG_RC4, 128, 40, 128, "RC4", "RSA Data Security's RC4"),
        Algorithm(CALG_DES, 56, 56, 56, "DES", "Data Encryption Standard (DES)"),
        Algorithm(CALG_3DES, 168, 168, 168, "3DES", "Triple DES"),
        Algorithm(CALG_SHA1, 160, 160, 160, "SHA-1", "Secure Hash Algorithm (SHA-1)"),
        Algorithm(CALG_MD4, 128, 128, 128, "MD4", "Message Digest 4 (MD4)"),
        Algorithm(CALG_MD5, 128, 128, 128, "MD5", "Message Digest 5 (MD5)"),
        Algorithm(CALG_RSA_SIGN, 1024, 384, 16384, "RSA_SIGN", "RSA Signature"),
        Algorithm(CALG_RSA_KEYX, 1024, 384, 16384, "RSA_KEYX", "RSA Key Exchange"),
    };
}

} // namespace

// The AES type gets the nine common rows followed by six more, so its index 9 is AES 128; every
// other type gets the nine alone. Callers enumerate by index, so the row order is part of the
// contract.
const std::vector<PROV_ENUMALGS_EX>& ProviderAlgorithms(DWORD type) {
    static const std::vector<PROV_ENUMALGS_EX> full = FullAlgorithms();
    static const std::vector<PROV_ENUMALGS_EX> aes = [] {
        std::vector<PROV_ENUMALGS_EX> rows = FullAlgorithms();
        rows.push_back(Algorithm(CALG_AES_128, 128, 128, 128, "AES 128", "Advanced Encryption Standard (AES) 128"));
        rows.push_back(Algorithm(CALG_AES_192, 192, 192, 192, "AES 192", "Advanced Encryption Standard (AES) 192"));
        rows.push_back(Algorithm(CALG_AES_256, 256, 256, 256, "AES 256", "Advanced Encryption Standard (AES) 256"));
        rows.push_back(Algorithm(CALG_SHA_256, 256, 256, 256, "SHA-256", "Secure Hash Algorithm (SHA-256)"));
        rows.push_back(Algorithm(CALG_SHA_384, 384, 384, 384, "SHA-384", "Secure Hash Algorithm (SHA-384)"));
        rows.push_back(Algorithm(CALG_SHA_512, 512, 512, 512, "SHA-512", "Secure Hash Algorithm (SHA-512)"));
        return rows;
    }();
    return type == PROV_RSA_AES ? aes : full;
}

bool ProviderHasAlgorithm(DWORD type, ALG_ID algorithm) {
    for (const PROV_ENUMALGS_EX& row : ProviderAlgorithms(type))
        if (row.aiAlgid == algorithm)
            return true;
    return false;
}

OSSL_LIB_CTX* LegacyLibraryContext() {
    // The legacy algorithms live in a library context of their own, so that
    // loading them changes nothing for the rest of the process.
    static OSSL_LIB_CTX* const legacyContext = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (ctx != nullptr) {
            // Once a provider is loaded explicitly, OpenSSL no longer falls back to the default
            // one by itself, so it has to be loaded along with the legacy one.
            OSSL_PROVIDER_load(ctx, "default");
            OSSL_PROVIDER_load(ctx, "legacy");
        }
        return ctx;
    }();
    return legacyContext;
}

const EVP_MD* DigestOf(ALG_ID algorithm) {
    // Fetched once and kept for the life of the process, as callers get a bare pointer they must
    // not free. Without the context or its legacy provider this stays null, and CALG_MD4 then
    // looks like an algorithm with no digest.
    static const EVP_MD* const md4 =
        LegacyLibraryContext() ? EVP_MD_fetch(LegacyLibraryContext(), "MD4", nullptr) : nullptr;
    switch (algorithm) {
    case CALG_MD4: return md4;
    case CALG_MD5: return EVP_md5();
    case CALG_SHA1: return EVP_sha1();
    case CALG_SHA_256: return EVP_sha256();
    case CALG_SHA_384: return EVP_sha384();
    case CALG_SHA_512: return EVP_sha512();
    default: return nullptr;
    }
}

// Gives out a shared reference taken under the lock, so an object removed by another thread
// meanwhile lives until the caller is done with it.
template <class T>
std::shared_ptr<T> HandleTable<T>::Get(ULONG_PTR handle) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_objects.find(handle);
    if (it == m_objects.end()) {
        SetLastError(m_badHandleCode);
        return nullptr;
    }
    return it->second;
}

// Drops the table's reference only; calls still using the object keep it alive. If the table held
// the last one, the destructor runs under the lock and so must not call back into the same table.
template <class T>
bool HandleTable<T>::Remove(ULONG_PTR handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_objects.erase(handle) == 0) {
        SetLastError(m_badHandleCode);
        return false;
    }
    return true;
}

// Get and Remove are defined in this source file, so each object type needs its instantiation
// here; a new table without one fails to link.
template class HandleTable<ProviderContext>;
template class HandleTable<KeyObject>;
template class HandleTable<HashObject>;

// Handles live until released; the tables themselves are never destroyed,
// so a release during exit still finds them.
HandleTable<ProviderContext>& ProviderHandles() {
    static auto* table = new HandleTable<ProviderContext>(NTE_BAD_UID);
    return *table;
}
HandleTable<KeyObject>& KeyHandles() {
    static auto* table = new HandleTable<KeyObject>(static_cast<uint32_t>(NTE_BAD_KEY));
    return *table;
}
HandleTable<HashObject>& HashHandles() {
    static auto* table = new HandleTable<HashObject>(NTE_BAD_HASH);
    return *table;
}

std::string CryptKeyFolder() { return UserDataFolder() + "/qel-keys"; }

KeyFolderFile::KeyFolderFile(const std::string& name, bool create)
{
    // An unreached folder must leave an empty path, whatever ReachKeyFile stored, because callers
    // pass Path() straight to open, stat or unlink and count on the failure.
    if (ReachKeyFile(CryptKeyFolder() + "/" + name, create, m_folder, m_path) != 0)
        m_path.clear();
}

EvpKey ReadContainerKey(const std::string& container) {
    constexpr size_t kMaxKeyFileBytes = 64u << 10;
    // The temporary lives to the end of this statement, which keeps the folder open during the
    // call; its Path() pointer must not be stored.
    const int fd = OpenRegularFile(KeyFolderFile(container).Path());
    std::string text;
    char buffer[4096];
    // Reserved once, so that no copy of the key is left behind by a growing string.
    text.reserve(kMaxKeyFileBytes + sizeof buffer);
    if (fd >= 0) {
        ssize_t got;
        // The size is tested before each append, so the text ends at no more than the limit plus
        // one buffer, exactly what was reserved. A file of 65536 bytes is accepted; one of 65537
        // is read past the limit and refused below.
        while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxKeyFileBytes)
            text.append(buffer, static_cast<size_t>(got));
        close(fd);
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    EvpKey key;
    if (!text.empty() && text.size() <= kMaxKeyFileBytes) {
        // Our own decoder: OpenSSL's leaves copies of the key in freed memory.
        key.reset(DecodePrivateKeyPem(text.data(), text.size()));
    }
    OPENSSL_cleanse(text.data(), text.size());
    // A missing, oversized, undecodable or non-RSA key file all end in the same error;
    // CryptAcquireContextA tells the empty file apart by its size.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        SetLastError(static_cast<uint32_t>(NTE_BAD_KEYSET));
        return nullptr;
    }
    return key;
}

// On return the length is the full size, whether asked for, too small or copied: for 10 bytes and
// a buffer of 4 it becomes 10, with ERROR_MORE_DATA and nothing copied. The length pointer is
// required even for a size query.
BOOL DeliverBytes(const void* bytes, size_t size, BYTE* data, DWORD* dataLength) {
    if (dataLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD needed = static_cast<DWORD>(size);
    if (data == nullptr) {
        *dataLength = needed;
        return 1;
    }
    if (*dataLength < needed) {
        *dataLength = needed;
        SetLastError(ERROR_MORE_DATA);
        return 0;
    }
    // With no bytes the source may be null, which memcpy does not allow even for a zero size.
    if (size != 0)
        std::memcpy(data, bytes, size);
    *dataLength = needed;
    return 1;
}

} // namespace qelwin

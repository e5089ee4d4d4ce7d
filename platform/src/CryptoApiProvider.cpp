/*
 * Implements the CryptoAPI calls for contexts, provider enumeration and keys. CryptAcquireContextA
 * picks a scripted, software or card provider, checks or makes the container, and returns a
 * context handle; the key calls start from that context and return key handles of their own. Each
 * call first resolves its handle, which sets the last error if it is unknown, then hands session,
 * card or scripted objects to their own code and does the software case itself. Keys and
 * certificates of software containers are files of the key folder, read again when needed and not
 * cached in the context. Output goes through DeliverBytes, so a null buffer asks for the size.
 */
#include "platform/CryptoApiProvider.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/x509.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CertStoreRecord.h"
#include "CryptoApiCardCsp.h"
#include "CryptoApiObjects.h"
#include "platform/CertContext.h"
#include "platform/CryptoApiScripted.h"
#include "platform/LastError.h"
#include "platform/Registry.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"
#include "platform/RsaPublicKeyFromParts.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// A container name is a plain file name that does not look like the
// certificate or export-permission file of another container.
bool HasSuffix(const std::string& name, const std::string& suffix) {
    // The size test comes first because a shorter name would make the subtraction wrap and compare
    // throw.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), std::string::npos, suffix) == 0;
}

// Every name that becomes a file name passes here first. Text that is not valid UTF-8 converts to
// nothing and is refused before it is dereferenced. A container "a.cer" would share its file with
// the certificate of container "a", hence the suffix tests.
bool IsPlainName(const std::string& name) {
    auto wide = Utf8ToWide(name);
    return !name.empty() && wide && IsPlainContainerName(*wide) && name.size() < 256 && !HasSuffix(name, ".cer") &&
           !HasSuffix(name, ".exportable");
}

std::string CertificateName(const std::string& container) { return container + ".cer"; }

// The terminator is part of the delivered size: "ab" takes 3 bytes, an empty container name 1.
BOOL DeliverText(const std::string& text, BYTE* data, DWORD* dataLength) {
    return DeliverBytes(text.c_str(), text.size() + 1, data, dataLength);
}

// The containers of the key folder: plain names with a readable key file.
std::vector<std::string> ContainerNames() {
    std::vector<std::string> names;
    const KeyFolderFile any("x"); // for the folder it reaches
    // closedir closes the descriptor it was given, and the KeyFolderFile closes its own, so the
    // listing needs a duplicate to avoid a double close.
    const int listed = any.Folder() >= 0 ? fcntl(any.Folder(), F_DUPFD_CLOEXEC, 0) : -1;
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        // fdopendir takes the descriptor over only when it succeeds; after a failure the duplicate
        // is still ours to close.
        if (listed >= 0)
            close(listed);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && IsPlainName(name))
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, while the caller enumerates by index over a list made anew at
    // each call; sorting keeps the indexes meaningful between calls.
    std::sort(names.begin(), names.end());
    return names;
}

// The big-endian magnitude of a number of the key.
std::vector<uint8_t> KeyNumber(const EVP_PKEY* key, const char* name) {
    // Must start null so that OpenSSL allocates the number. If the key has no such value it stays
    // null, BN_free accepts that, and the empty result tells the caller.
    BIGNUM* number = nullptr;
    std::vector<uint8_t> out;
    if (EVP_PKEY_get_bn_param(key, name, &number) == 1) {
        out.resize(static_cast<size_t>(BN_num_bytes(number)));
        BN_bn2bin(number, out.data());
    }
    BN_free(number);
    return out;
}

// The software providers, then the card ones that are there.
std::vector<SoftwareProvider> ListedProviders() {
    std::vector<SoftwareProvider> providers = SoftwareProviders();
    const std::vector<SoftwareProvider> cards = InstalledCardProviders();
    providers.insert(providers.end(), cards.begin(), cards.end());
    return providers;
}

} // namespace

// On every failure, and on success for the deleting flags, the handle stays 0. Only the path that
// reaches the end adds a context to the table.
BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName, DWORD providerType,
                          DWORD flags) {
    constexpr DWORD kVendorDeletion = 0x04000000u | 0x08000000u;
    if (provider == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *provider = 0;
    if ((flags & ~(CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET | CRYPT_SILENT |
                   CRYPT_DEFAULT_CONTAINER_OPTIONAL | kVendorDeletion | 0x20u /* machine keys */)) != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    const SoftwareProvider* chosen = nullptr;
    ScriptedCsp* scripted = nullptr;
    // Without a name the type alone decides, by the same two names CryptGetDefaultProviderA falls
    // back to. A type other than PROV_RSA_FULL and PROV_RSA_AES matches no row and is refused.
    if (providerName == nullptr) {
        for (const SoftwareProvider& p : SoftwareProviders())
            if (p.type == providerType && std::strcmp(p.name, providerType == PROV_RSA_AES
                                                                   ? "Microsoft Enhanced RSA and AES Cryptographic Provider"
                                                                   : "Microsoft Strong Cryptographic Provider") == 0)
                chosen = &p;
        if (chosen == nullptr)
            return FailWithLastError(NTE_PROV_TYPE_NOT_DEF);
    } else if ((scripted = FindScriptedCsp(providerName, providerType, &chosen)) == nullptr) {
        // A scripted CSP of the same name and type has already been preferred. Next come the
        // software table and the card providers; what is left is a known name with another type
        // (NTE_BAD_PROV_TYPE) or an unknown name (NTE_KEYSET_NOT_DEF).
        chosen = FindSoftwareProvider(providerName, providerType);
        if (chosen == nullptr) {
            if (const SoftwareProvider* card = FindCardProvider(providerName, providerType))
                return AcquireCardContext(card, container != nullptr ? container : "", flags, provider);
            for (const SoftwareProvider& p : SoftwareProviders())
                if (strcasecmp(p.name, providerName) == 0)
                    return FailWithLastError(NTE_BAD_PROV_TYPE);
            return FailWithLastError(NTE_KEYSET_NOT_DEF);
        }
    }
    std::string name = container != nullptr ? container : "";
    // The script sees the full name, reader part included, before it is cut below, and may refuse
    // the call; the last error is then whatever it left.
    if (scripted != nullptr && !scripted->Acquire(name, flags))
        return 0;
    // A card CSP's container of one reader, "\\.\<reader>\<container>": the
    // script has decided on the reader, the container is the part after it.
    if (scripted != nullptr && name.compare(0, 4, "\\\\.\\") == 0) {
        // The search starts after the four prefix characters: "\\.\Reader 1\box" gives "box", and
        // "\\.\Reader 1" has no further backslash and gives an empty name.
        const size_t end = name.find('\\', 4);
        name = end == std::string::npos ? std::string() : name.substr(end + 1);
    }
    // For these flags the script's Acquire above was the whole operation, so success returns no
    // handle. Software providers do not know them.
    if ((flags & kVendorDeletion) != 0)
        return scripted != nullptr ? 1 : FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    auto context = std::make_unique<ProviderContext>();
    context->provider = chosen;
    context->scripted = scripted;
    // The scripted card CSP opens its card without a container when none is named.
    const bool withoutContainer = (flags & (CRYPT_VERIFYCONTEXT | CRYPT_DEFAULT_CONTAINER_OPTIONAL)) != 0 ||
                                  (scripted != nullptr && name.empty());
    // Creating or deleting needs a container even in a verification context. With
    // CRYPT_VERIFYCONTEXT alone a given name is ignored and the context's container stays empty,
    // which later calls take as "no key here".
    const bool needsContainer = !withoutContainer || (flags & (CRYPT_NEWKEYSET | CRYPT_DELETEKEYSET)) != 0;
    if (needsContainer) {
        // Also catches a missing container name, which has become an empty string by now.
        if (!IsPlainName(name))
            return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEYSET));
        // Tested before CRYPT_NEWKEYSET, so deletion wins when both are set.
        if ((flags & CRYPT_DELETEKEYSET) != 0)
            return RemoveContainer(name) ? 1 : 0;
        if ((flags & CRYPT_NEWKEYSET) != 0) {
            if (!CreateContainer(name))
                return 0;
        } else if (!ContainerExists(name)) {
            return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEYSET));
        } else if (!ReadContainerKey(name)) {
            // An empty container is still one; a key file that is no key is not.
            struct stat info {};
            // Returning 0 is enough here: ReadContainerKey has already set NTE_BAD_KEYSET.
            if (stat(KeyFolderFile(name).Path(), &info) != 0 || info.st_size != 0)
                return 0;
        }
        context->container = name;
    }
    *provider = ProviderHandles().Add(std::move(context));
    return 1;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    if (flags != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    // Keys obtained from the context stay usable, as they hold their own copy of the container
    // name and not the context.
    return ProviderHandles().Remove(provider) ? 1 : 0;
}

BOOL CryptGetProvParam(HCRYPTPROV provider, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags) {
    auto context = ProviderHandles().Get(provider);
    if (!context)
        return 0;
    switch (param) {
    case PP_NAME: return DeliverText(context->provider->name, data, dataLength);
    case PP_CONTAINER: return DeliverText(context->container, data, dataLength);
    case PP_VERSION: {
        const DWORD version = context->scripted != nullptr ? context->scripted->Version() : 0x200;
        return DeliverBytes(&version, sizeof version, data, dataLength);
    }
    case PP_PROVTYPE: return DeliverBytes(&context->provider->type, sizeof(DWORD), data, dataLength);
    case PP_ENUMALGS_EX: {
        // The list depends on the kind of context as well as on its type: a card context gets the
        // AES list whatever its provider says.
        const auto& rows = ProviderAlgorithms(AlgorithmTypeOf(*context));
        size_t index = (flags & CRYPT_FIRST) != 0 ? 0 : context->enumAlgIndex;
        if (index >= rows.size())
            return FailWithLastError(ERROR_NO_MORE_ITEMS);
        if (!DeliverBytes(&rows[index], sizeof rows[index], data, dataLength))
            return 0;
        // The position moves only when a row was really delivered. So a size query, or a buffer
        // that was too small, can be followed by a second call for the same row. For example,
        // CRYPT_FIRST with a buffer gives row 0 and sets the position to 1, and the next call
        // without the flag gives row 1.
        if (data != nullptr)
            context->enumAlgIndex = index + 1;
        return 1;
    }
    case PP_ENUMCONTAINERS: {
        if (context->card)
            return GetCardProvParam(*context, param, data, dataLength, flags);
        // The folder is read at each call; the context remembers only an index into the sorted
        // names, moved on as for the algorithms above.
        const std::vector<std::string> names = ContainerNames();
        size_t index = (flags & CRYPT_FIRST) != 0 ? 0 : context->enumContainerIndex;
        if (index >= names.size())
            return FailWithLastError(ERROR_NO_MORE_ITEMS);
        if (!DeliverText(names[index], data, dataLength))
            return 0;
        if (data != nullptr)
            context->enumContainerIndex = index + 1;
        return 1;
    }
    // The script is asked only about parameters not answered above; name, container, type and both
    // enumerations are the same for it as for a software provider.
    default:
        if (context->scripted != nullptr)
            return context->scripted->GetProvParam(param, data, dataLength, flags);
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    }
}

BOOL CryptSetProvParam(HCRYPTPROV provider, DWORD param, const BYTE* data, DWORD flags) {
    auto context = ProviderHandles().Get(provider);
    if (!context)
        return 0;
    if (context->scripted != nullptr)
        return context->scripted->SetProvParam(param, data, flags);
    if (context->card)
        return SetCardProvParam(*context, param, data);
    // Software providers have no parameter that can be set.
    return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
}

BOOL CryptEnumProvidersA(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, char* name,
                         DWORD* nameLength) {
    if (reserved != nullptr || flags != 0 || providerType == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const std::vector<SoftwareProvider> providers = ListedProviders();
    if (index >= providers.size())
        return FailWithLastError(ERROR_NO_MORE_ITEMS);
    // The type is written only after the name was delivered or its size given, so a buffer too
    // small leaves it untouched. Callers find the end of the list by ERROR_NO_MORE_ITEMS.
    if (!DeliverText(providers[index].name, reinterpret_cast<BYTE*>(name), nameLength))
        return 0;
    *providerType = providers[index].type;
    return 1;
}

BOOL CryptEnumProvidersW(DWORD index, DWORD* reserved, DWORD flags, DWORD* providerType, WCHAR* name,
                         DWORD* nameLength) {
    if (reserved != nullptr || flags != 0 || providerType == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const std::vector<SoftwareProvider> providers = ListedProviders();
    if (index >= providers.size())
        return FailWithLastError(ERROR_NO_MORE_ITEMS);
    // Widens byte by byte, which is right for ASCII names such as those of the software table.
    std::u16string wide(providers[index].name, providers[index].name + std::strlen(providers[index].name));
    // The length is in bytes even for the wide form: a name of 40 characters needs (40 + 1) * 2 =
    // 82.
    if (!DeliverBytes(wide.c_str(), (wide.size() + 1) * sizeof(WCHAR), reinterpret_cast<BYTE*>(name), nameLength))
        return 0;
    *providerType = providers[index].type;
    return 1;
}

BOOL CryptGetDefaultProviderA(DWORD providerType, DWORD* reserved, DWORD flags, char* name, DWORD* nameLength) {
    if (reserved != nullptr || (flags & ~(CRYPT_MACHINE_DEFAULT | CRYPT_USER_DEFAULT)) != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    char typeKey[96];
    // The number is padded to three digits: type 1 opens "Type 001" and type 24 "Type 024". The
    // longest possible number still fits the buffer.
    std::snprintf(typeKey, sizeof typeKey, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider Types\\Type %03u",
                  static_cast<unsigned>(providerType));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, typeKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        // The machine's own entry: its "Name", none when it names none.
        char chosen[256] = {};
        // One byte less than the zeroed buffer, so the text stays terminated even if the stored
        // value has no terminator.
        DWORD size = sizeof chosen - 1;
        DWORD type = 0;
        const LONG read =
            RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(chosen), &size);
        RegCloseKey(key);
        // An existing entry is final: if its name is missing, empty or not a string, the call
        // fails and does not go on to the built-in defaults.
        if (read != ERROR_SUCCESS || type != REG_SZ || chosen[0] == '\0')
            return FailWithLastError(NTE_PROV_TYPE_NOT_DEF);
        return DeliverText(chosen, reinterpret_cast<BYTE*>(name), nameLength);
    }
    // No entry: the defaults the system is installed with.
    const char* chosen = providerType == PROV_RSA_FULL  ? "Microsoft Strong Cryptographic Provider"
                         : providerType == PROV_RSA_AES ? "Microsoft Enhanced RSA and AES Cryptographic Provider"
                                                        : nullptr;
    if (chosen == nullptr)
        return FailWithLastError(NTE_PROV_TYPE_NOT_DEF);
    return DeliverText(chosen, reinterpret_cast<BYTE*>(name), nameLength);
}

// A container holds one RSA key, which serves both key specs; the spec only sets the algorithm the
// key reports and writes into exported blobs.
BOOL CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key) {
    auto context = ProviderHandles().Get(provider);
    if (!context)
        return 0;
    if (key == nullptr || (keySpec != AT_SIGNATURE && keySpec != AT_KEYEXCHANGE))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (context->card)
        return GetCardUserKey(*context, keySpec, key);
    if (context->container.empty())
        return FailWithLastError(NTE_NO_KEY);
    EvpKey pkey = ReadContainerKey(context->container);
    // Replaces the NTE_BAD_KEYSET of ReadContainerKey: the container was accepted when the context
    // was acquired, so what is missing is its key, as in a container just created.
    if (!pkey)
        return FailWithLastError(NTE_NO_KEY);
    auto object = std::make_unique<KeyObject>();
    object->key = std::move(pkey);
    object->algorithm = keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX;
    object->container = context->container;
    object->scripted = context->scripted;
    *key = KeyHandles().Add(std::move(object));
    return 1;
}

BOOL CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD dataLength, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key) {
    auto context = ProviderHandles().Get(provider);
    if (!context)
        return 0;
    if (data == nullptr || key == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // The first byte of a blob is its type. Only a SIMPLEBLOB is wrapped with another key, so it
    // is dispatched before a nonzero `pubKey` is refused for the rest.
    if (dataLength > 0 && data[0] == SIMPLEBLOB)
        return ImportSimpleBlob(*context, data, dataLength, pubKey, flags, key);
    if (pubKey != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (dataLength > 0 && data[0] == PRIVATEKEYBLOB)
        return ImportPrivateBlob(*context, data, dataLength, flags, key);
    BLOBHEADER header;
    RSAPUBKEY rsa;
    // Must come before the length arithmetic below: it ensures the 20 header bytes are there,
    // without which the unsigned subtraction would wrap.
    if (!ReadRsaBlobHeader(data, dataLength, header, rsa))
        return 0;
    if (header.bType != PUBLICKEYBLOB)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    // For 2048 bits this is 256, so the blob must have at least 276 bytes; any beyond that are
    // ignored. Bit lengths that are not whole bytes are refused.
    const size_t modulusBytes = rsa.bitlen / 8;
    if (rsa.magic != kRsaPublicMagic || rsa.bitlen == 0 || rsa.bitlen % 8 != 0 ||
        dataLength - sizeof header - sizeof rsa < modulusBytes)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    std::vector<uint8_t> modulus(data + sizeof header + sizeof rsa, data + sizeof header + sizeof rsa + modulusBytes);
    // The blob stores the modulus with its lowest byte first, BN_bin2bn expects the highest first.
    std::reverse(modulus.begin(), modulus.end());
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_new();
    EVP_PKEY* pkey = n && e && BN_set_word(e, rsa.pubexp) == 1 ? RsaPublicKeyFromNumbers(n, e) : nullptr;
    // Both numbers are freed whether or not the key was made, so RsaPublicKeyFromNumbers must not
    // keep them. BN_free accepts null, which covers a failed allocation.
    BN_free(n);
    BN_free(e);
    if (pkey == nullptr)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    auto object = std::make_unique<KeyObject>();
    object->key.reset(pkey);
    // Kept so that CryptExportKey writes the same algorithm back. The container stays empty, so
    // certificate queries on this key find none.
    object->algorithm = header.aiKeyAlg;
    *key = KeyHandles().Add(std::move(object));
    return 1;
}

BOOL CryptExportKey(HCRYPTKEY key, HCRYPTKEY expKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLength) {
    auto object = KeyHandles().Get(key);
    if (!object)
        return 0;
    if (blobType == SIMPLEBLOB)
        return ExportSimpleBlob(*object, expKey, flags, data, dataLength);
    // A session key asked for as a PRIVATEKEYBLOB falls through to the type error below.
    if (expKey == 0 && blobType == PRIVATEKEYBLOB && !object->session)
        return ExportPrivateBlob(*object, data, dataLength);
    if (expKey != 0 || blobType != PUBLICKEYBLOB)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    // A session key has no EVP_PKEY, so this has to precede the reads of modulus and exponent.
    if (object->session)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    std::vector<uint8_t> modulus = KeyNumber(object->key.get(), OSSL_PKEY_PARAM_RSA_N);
    const std::vector<uint8_t> exponent = KeyNumber(object->key.get(), OSSL_PKEY_PARAM_RSA_E);
    // The blob has 32 bits for the exponent; a longer one cannot be expressed and is refused, not
    // cut.
    if (modulus.empty() || exponent.empty() || exponent.size() > 4)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    uint32_t e = 0;
    // Joins the bytes from the highest: 01 00 01 becomes 0x10001, that is 65537.
    for (uint8_t b : exponent)
        e = (e << 8) | b;
    BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, object->algorithm};
    // The bit length is rounded up to whole bytes, which CryptImportKey requires: a modulus of 256
    // bytes gives 2048.
    RSAPUBKEY rsa{kRsaPublicMagic, static_cast<DWORD>(modulus.size() * 8), e};
    std::vector<uint8_t> blob(sizeof header + sizeof rsa);
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &rsa, sizeof rsa);
    // The reverse iterators turn the big-endian modulus into the blob's little-endian order.
    blob.insert(blob.end(), modulus.rbegin(), modulus.rend());
    return DeliverBytes(blob.data(), blob.size(), data, dataLength);
}

BOOL CryptGetKeyParam(HCRYPTKEY key, DWORD param, BYTE* data, DWORD* dataLength, DWORD) {
    auto object = KeyHandles().Get(key);
    if (!object)
        return 0;
    // Comes first because the cases below use the EVP_PKEY, which a session key does not have.
    if (object->session)
        return GetSessionKeyParam(*object, param, data, dataLength);
    switch (param) {
    case KP_ALGID: return DeliverBytes(&object->algorithm, sizeof(ALG_ID), data, dataLength);
    case KP_KEYLEN: {
        const DWORD bits = static_cast<DWORD>(EVP_PKEY_get_bits(object->key.get()));
        return DeliverBytes(&bits, sizeof bits, data, dataLength);
    }
    case KP_CERTIFICATE: {
        if (object->card)
            return GetCardKeyParam(*object, param, data, dataLength);
        if (object->container.empty())
            return FailWithLastError(static_cast<uint32_t>(SCARD_E_NO_SUCH_CERTIFICATE));
        struct stat info {};
        const int fd = OpenRegularFile(KeyFolderFile(CertificateName(object->container)).Path(), &info);
        if (fd < 0)
            return FailWithLastError(static_cast<uint32_t>(SCARD_E_NO_SUCH_CERTIFICATE));
        std::vector<uint8_t> der;
        // An empty or oversized file leaves `der` empty and is reported below as no certificate,
        // as is a failed read.
        if (info.st_size > 0 && static_cast<size_t>(info.st_size) <= kMaxCertificateFileBytes) {
            der.resize(static_cast<size_t>(info.st_size));
            const ssize_t got = read(fd, der.data(), der.size());
            // Shrinks to what was really read, so that a short read does not deliver trailing
            // zeros.
            der.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        close(fd);
        if (der.empty())
            return FailWithLastError(static_cast<uint32_t>(SCARD_E_NO_SUCH_CERTIFICATE));
        return DeliverBytes(der.data(), der.size(), data, dataLength);
    }
    default:
        if (object->card && param == KP_KEYSPEC_EXTENDED)
            return GetCardKeyParam(*object, param, data, dataLength);
        if (object->scripted != nullptr)
            return object->scripted->GetKeyParam(object->container, param, data, dataLength);
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
    }
}

BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD) {
    auto object = KeyHandles().Get(key);
    if (!object)
        return 0;
    if (object->session)
        return SetSessionKeyParam(*object, param, data);
    if (object->card)
        return SetCardKeyParam(*object, param, data);
    // Handled before the script gets its turn, so the certificate of a scripted CSP's key with a
    // container is also kept in the key folder, where CryptGetKeyParam reads it.
    if (param == KP_CERTIFICATE && !object->container.empty()) {
        // A named object, not a temporary: the folder must stay open until the file has been
        // removed or replaced.
        const KeyFolderFile file(CertificateName(object->container));
        const std::string path = file.Path();
        // Null data removes the certificate; one that is already gone counts as removed.
        if (data == nullptr)
            return unlink(path.c_str()) == 0 || errno == ENOENT ? 1 : FailWithLastError(static_cast<uint32_t>(NTE_FAIL));
        // The certificate's own DER length says how far the caller's bytes go.
        const unsigned char* cursor = data;
        X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(kMaxCertificateFileBytes));
        if (certificate == nullptr)
            return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
        // The parsed form served only to check the data and find its end; what gets stored are the
        // caller's own bytes.
        X509_free(certificate);
        // d2i_X509 has moved the cursor just past the certificate, so the difference is its full
        // length, header included.
        const size_t size = static_cast<size_t>(cursor - data);
        // Put in place whole: a failed write keeps the certificate there was.
        ReplaceOptions options;
        // Only the owner may read or write a newly made certificate file.
        options.modeOfNew = 0600;
        options.followLink = true;
        return ReplaceFileContent(path, data, size, options) ? 1 : FailWithLastError(static_cast<uint32_t>(NTE_FAIL));
    }
    if (object->scripted != nullptr)
        return object->scripted->SetKeyParam(object->container, param, data);
    return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
}

// Ends the handle only: the stored key of a container stays on disk, and a call still using the
// object finishes first.
BOOL CryptDestroyKey(HCRYPTKEY key) { return KeyHandles().Remove(key) ? 1 : 0; }

} // namespace qelwin

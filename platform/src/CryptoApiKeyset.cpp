// Containers that are made, filled and removed through our CryptoAPI
// stand-in: the wide acquisition, key generation, PRIVATEKEYBLOB import and
// export, key duplication and the scripted CSP of the tests.
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "CryptoApiCardCsp.h"
#include "CryptoApiObjects.h"
#include "platform/CertContext.h"
#include "platform/CryptoApiHash.h"
#include "platform/CryptoApiProvider.h"
#include "platform/CryptoApiScripted.h"
#include "platform/LastError.h"
#include "platform/ReplacingFile.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

namespace qelwin {

namespace {

// Null text and text that Utf16ToWide rejects both come back as an empty string. Callers that must
// keep null apart from an empty name test the pointer themselves, as CryptAcquireContextW and
// CryptSignHashW do.
std::string Narrow(const WCHAR* text) {
    if (text == nullptr)
        return std::string();
    const auto wide = Utf16ToWide(std::u16string(text));
    return wide ? WideToUtf8Lossy(*wide) : std::string();
}

// The marker file beside a container. Its presence alone records that the key may be exported; its
// content is not read. WriteContainerKey makes it, ContainerKeyExportable looks for it and
// RemoveContainer deletes it.
std::string ExportableName(const std::string& container) { return container + ".exportable"; }

// Takes key specs and algorithm ids alike. A value other than the two signature ones counts as key
// exchange, so an unknown algorithm is not refused here.
ALG_ID KeyAlgorithm(ALG_ID algorithm) {
    return algorithm == AT_SIGNATURE || algorithm == CALG_RSA_SIGN ? CALG_RSA_SIGN : CALG_RSA_KEYX;
}

// The container as a key object of the context.
HCRYPTKEY AddKey(const ProviderContext& context, EvpKey key, ALG_ID algorithm) {
    auto object = std::make_unique<KeyObject>();
    object->key = std::move(key);
    object->algorithm = algorithm;
    object->container = context.container;
    // CryptDuplicateKey later asks this CSP, through the key object, whether keys may be
    // duplicated.
    object->scripted = context.scripted;
    return KeyHandles().Add(std::move(object));
}

// A number of the key, least significant byte first, padded to `size`.
bool LittleEndian(const EVP_PKEY* key, const char* name, size_t size, std::vector<uint8_t>& out) {
    // The pointer starts as null, so EVP_PKEY_get_bn_param allocates the number and it is ours to
    // free. A number longer than `size` fails instead of being cut. With a size of 128, a 127-byte
    // number gets one zero byte at the end, which is its most significant place.
    BIGNUM* number = nullptr;
    bool ok = EVP_PKEY_get_bn_param(key, name, &number) == 1 && BN_num_bytes(number) <= static_cast<int>(size);
    if (ok) {
        std::vector<uint8_t> part(size);
        ok = BN_bn2lebinpad(number, part.data(), static_cast<int>(size)) == static_cast<int>(size);
        out.insert(out.end(), part.begin(), part.end());
        // This is a second copy of what may be a private part, so it is wiped before its memory
        // goes back to the heap.
        SecureWipe(part.data(), part.size());
    }
    BN_clear_free(number);
    return ok;
}

// The one script that can be installed at a time. `provider` points into the text of `name`, so
// the two must change together. `csp` is not owned, and null means that no script is installed.
struct Scripted {
    std::string name;
    SoftwareProvider provider{nullptr, 0};
    ScriptedCsp* csp = nullptr;
};

Scripted& InstalledScript() {
    // Allocated once and not deleted, so the record stays usable while other static objects are
    // destroyed at exit.
    static auto* installed = new Scripted();
    return *installed;
}

} // namespace

// These ScriptedCsp bodies know no parameter: whatever is asked, they fail with NTE_BAD_TYPE and
// leave buffers and lengths as they were.
BOOL ScriptedCsp::GetProvParam(DWORD, BYTE*, DWORD*, DWORD) { return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE)); }
BOOL ScriptedCsp::SetProvParam(DWORD, const BYTE*, DWORD) { return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE)); }
BOOL ScriptedCsp::GetKeyParam(const std::string&, DWORD, BYTE*, DWORD*) {
    return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
}
BOOL ScriptedCsp::SetKeyParam(const std::string&, DWORD, const BYTE*) {
    return FailWithLastError(static_cast<uint32_t>(NTE_BAD_TYPE));
}

// Replaces the script installed before. A null `csp` takes the script away, since FindScriptedCsp
// then matches nothing.
void InstallScriptedCsp(const char* name, DWORD type, ScriptedCsp* csp) {
    Scripted& installed = InstalledScript();
    installed.name = name != nullptr ? name : "";
    installed.csp = csp;
    // This must come after `name` is assigned: c_str() points into that string, and a later
    // assignment could move the text.
    installed.provider = SoftwareProvider{installed.name.c_str(), type};
}

// Name and type must both match. `provider` is written on a match only and points into the shared
// record, so the next InstallScriptedCsp changes what it shows.
ScriptedCsp* FindScriptedCsp(const std::string& name, DWORD type, const SoftwareProvider** provider) {
    Scripted& installed = InstalledScript();
    if (installed.csp == nullptr || installed.name != name || installed.provider.type != type)
        return nullptr;
    *provider = &installed.provider;
    return installed.csp;
}

// stat follows links, so a link to a regular file counts as a container. An empty one, as
// CreateContainer leaves it, counts too: existence says nothing about a key inside.
bool ContainerExists(const std::string& container) {
    struct stat info {};
    return stat(KeyFolderFile(container).Path(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ContainerKeyExportable(const std::string& container) {
    struct stat info {};
    return stat(KeyFolderFile(ExportableName(container)).Path(), &info) == 0;
}

bool CreateContainer(const std::string& container) {
    const KeyFolderFile file(container, true);
    // O_EXCL makes the test for an existing container and its creation one step, so of two callers
    // with the same name one gets NTE_EXISTS. The file stays empty until a key is written to it.
    const int fd = open(file.Path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(errno == EEXIST ? NTE_EXISTS : static_cast<uint32_t>(NTE_FAIL));
        return false;
    }
    close(fd);
    return true;
}

bool RemoveContainer(const std::string& container) {
    // The container file alone decides the result. The two files beside it need not exist, so a
    // failure to unlink them is ignored.
    if (unlink(KeyFolderFile(container).Path()) != 0) {
        SetLastError(static_cast<uint32_t>(NTE_BAD_KEYSET));
        return false;
    }
    unlink(KeyFolderFile(container + ".cer").Path());
    // A marker left behind would make a later container of the same name exportable.
    unlink(KeyFolderFile(ExportableName(container)).Path());
    return true;
}

// Fills a container that already exists: the stat test below refuses to make a new one, so
// CreateContainer has to come first.
bool WriteContainerKey(const std::string& container, EVP_PKEY* key, bool exportable) {
    // The PEM text is written without encryption, so it is built in a secure-memory BIO, which
    // clears its buffer when freed.
    BIO* bio = BIO_new(BIO_s_secmem());
    bool ok = bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    char* pem = nullptr;
    const long size = ok ? BIO_get_mem_data(bio, &pem) : 0;
    // The key goes to a new private file put in the container's place whole,
    // so that a failed write leaves the container as it was, with no part of
    // the key on disk.
    const KeyFolderFile file(container);
    const std::string path = file.Path();
    struct stat info {};
    ReplaceOptions options;
    options.mode = 0600;
    options.followLink = true;
    ok = ok && size > 0 && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ReplaceFileContent(path, pem, static_cast<size_t>(size), options);
    // `pem` points into the BIO's own buffer, so the BIO can be freed only after the file has been
    // written.
    BIO_free(bio);
    // The marker follows the key, so a failed key write does not mark the container exportable. A
    // marker that is already there is accepted.
    if (ok && exportable) {
        const int marker = open(KeyFolderFile(ExportableName(container)).Path(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ok = marker >= 0;
        if (marker >= 0)
            close(marker);
    }
    if (!ok)
        SetLastError(static_cast<uint32_t>(NTE_FAIL));
    return ok;
}

BOOL CryptAcquireContextW(HCRYPTPROV* provider, const WCHAR* container, const WCHAR* providerName,
                          DWORD providerType, DWORD flags) {
    const std::string name = Narrow(container);
    const std::string providerText = Narrow(providerName);
    // Null is passed on as null, so that CryptAcquireContextA can tell a missing name from an
    // empty one. The narrow strings are locals that live until the call returns.
    return CryptAcquireContextA(provider, container != nullptr ? name.c_str() : nullptr,
                                providerName != nullptr ? providerText.c_str() : nullptr, providerType, flags);
}

BOOL GenerateContainerKey(const ProviderContext& context, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key) {
    if (context.card)
        return GenerateCardKey(context, algorithm, flags, key);
    // The low half of `flags` holds options and the high half the key size in bits.
    // CRYPT_EXPORTABLE is the one option accepted.
    if ((flags & 0xFFFFu & ~CRYPT_EXPORTABLE) != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (context.container.empty())
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEYSET));
    // A key already stored is not overwritten. A container that is still empty passes, because
    // there is no key to read from it.
    if (ReadContainerKey(context.container))
        return FailWithLastError(NTE_EXISTS);
    // Flags of 0x04000001 give 0x0400, so an exportable key of 1024 bits; a high half of zero
    // gives 2048.
    const unsigned bits = (flags >> 16) != 0 ? flags >> 16 : 2048;
    if (bits < 512 || bits > 16384 || bits % 8 != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    EVP_PKEY* generated = EVP_RSA_gen(bits);
    EvpKey pkey(generated);
    if (!pkey)
        return FailWithLastError(static_cast<uint32_t>(NTE_FAIL));
    // The key is stored before its handle is made, so the caller gets no handle to a key that was
    // not saved.
    if (!WriteContainerKey(context.container, pkey.get(), (flags & CRYPT_EXPORTABLE) != 0))
        return 0;
    *key = AddKey(context, std::move(pkey), KeyAlgorithm(algorithm));
    return 1;
}

BOOL CryptDuplicateKey(HCRYPTKEY key, DWORD* reserved, DWORD flags, HCRYPTKEY* duplicate) {
    auto object = KeyHandles().Get(key);
    if (!object)
        return 0;
    if (reserved != nullptr || flags != 0 || duplicate == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (object->scripted != nullptr && !object->scripted->DuplicatesKeys())
        return FailWithLastError(ERROR_CALL_NOT_IMPLEMENTED);
    // Session keys and objects without an EVP key are refused; what follows needs an EVP_PKEY to
    // share.
    if (object->session || !object->key)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    auto copy = std::make_unique<KeyObject>();
    // The copy shares the EVP_PKEY instead of cloning it. The extra reference is needed because
    // reset() makes the copy an owner too; without it both objects would free the same key.
    EVP_PKEY_up_ref(object->key.get());
    copy->key.reset(object->key.get());
    copy->algorithm = object->algorithm;
    copy->container = object->container;
    copy->scripted = object->scripted;
    copy->card = object->card;
    *duplicate = KeyHandles().Add(std::move(copy));
    return 1;
}

bool ReadRsaBlobHeader(const BYTE* data, DWORD dataLength, BLOBHEADER& header, RSAPUBKEY& rsa) {
    // The length is tested before a byte is read. The structs are then copied out, since a blob
    // may lie at an address that is not aligned for them.
    if (dataLength < sizeof header + sizeof rsa) {
        SetLastError(static_cast<uint32_t>(NTE_BAD_DATA));
        return false;
    }
    std::memcpy(&header, data, sizeof header);
    std::memcpy(&rsa, data + sizeof header, sizeof rsa);
    return true;
}

BOOL ImportPrivateBlob(const ProviderContext& context, const BYTE* data, DWORD dataLength, DWORD flags,
                       HCRYPTKEY* key) {
    if ((flags & ~CRYPT_EXPORTABLE) != 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_FLAGS));
    if (context.container.empty())
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEYSET));
    BLOBHEADER header;
    RSAPUBKEY rsa;
    if (!ReadRsaBlobHeader(data, dataLength, header, rsa))
        return 0;
    // For a bitlen of 2048, n is 256 and h is 128, so 2 * 256 + 5 * 128 = 1152 bytes must follow
    // the headers. A bitlen divisible by 16 keeps h a whole number of bytes. The subtraction below
    // cannot wrap, because ReadRsaBlobHeader has checked the length. Bytes beyond those needed are
    // not read.
    const size_t n = rsa.bitlen / 8;
    const size_t h = rsa.bitlen / 16;
    if (rsa.magic != kRsaPrivateMagic || rsa.bitlen < 512 || rsa.bitlen % 16 != 0 ||
        (header.aiKeyAlg != CALG_RSA_KEYX && header.aiKeyAlg != CALG_RSA_SIGN) ||
        dataLength - sizeof header - sizeof rsa < 2 * n + 5 * h)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    if (ReadContainerKey(context.container))
        return FailWithLastError(NTE_EXISTS);
    const BYTE* cursor = data + sizeof header + sizeof rsa;
    // The order in which a PRIVATEKEYBLOB stores its numbers. `names` and `sizes` are read with
    // the same index and must stay in step.
    const char* const names[] = {OSSL_PKEY_PARAM_RSA_N,        OSSL_PKEY_PARAM_RSA_FACTOR1,
                                 OSSL_PKEY_PARAM_RSA_FACTOR2,  OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                 OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
                                 OSSL_PKEY_PARAM_RSA_D};
    const size_t sizes[] = {n, h, h, h, h, h, n};
    // The builder keeps pointers to the numbers and copies their values in
    // OSSL_PARAM_BLD_to_param, so they must live until then. They are collected here to be cleared
    // afterwards, also when a step fails midway.
    std::vector<BIGNUM*> numbers;
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    bool ok = build != nullptr;
    BIGNUM* e = BN_new();
    ok = ok && e != nullptr && BN_set_word(e, rsa.pubexp) == 1 && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1;
    for (size_t i = 0; ok && i < 7; ++i) {
        BIGNUM* number = BN_secure_new();
        ok = number != nullptr && BN_lebin2bn(cursor, static_cast<int>(sizes[i]), number) != nullptr &&
             OSSL_PARAM_BLD_push_BN(build, names[i], number) == 1;
        if (number != nullptr)
            numbers.push_back(number);
        cursor += sizes[i];
    }
    OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(build) : nullptr;
    EVP_PKEY* made = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (params != nullptr && ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1)
        EVP_PKEY_fromdata(ctx, &made, EVP_PKEY_KEYPAIR, params);
    EvpKey pkey(made);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params); // the block of the secret parts is cleared as it is freed;
    OSSL_PARAM_BLD_free(build);
    BN_free(e);
    for (BIGNUM* number : numbers)
        BN_clear_free(number);
    // The parts must belong together.
    EVP_PKEY_CTX* check = pkey ? EVP_PKEY_CTX_new(pkey.get(), nullptr) : nullptr;
    // The check runs before the container is written, so parts that do not match leave it without
    // a key.
    const bool consistent = check != nullptr && EVP_PKEY_pairwise_check(check) == 1;
    EVP_PKEY_CTX_free(check);
    if (!consistent)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_DATA));
    if (!WriteContainerKey(context.container, pkey.get(), (flags & CRYPT_EXPORTABLE) != 0))
        return 0;
    *key = AddKey(context, std::move(pkey), header.aiKeyAlg);
    return 1;
}

BOOL ExportPrivateBlob(const KeyObject& key, BYTE* data, DWORD* dataLength) {
    // The marker is looked up at each export and not remembered in the key object. A key without a
    // container cannot be exported.
    if (key.container.empty() || !ContainerKeyExportable(key.container))
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY_STATE));
    const int bits = EVP_PKEY_get_bits(key.key.get());
    BIGNUM* exponent = nullptr;
    uint32_t e = 0;
    // `e` stays 0 when the exponent cannot be read or needs more than the four bytes RSAPUBKEY has
    // for it, and the test below then refuses the key. 65537 needs three.
    if (EVP_PKEY_get_bn_param(key.key.get(), OSSL_PKEY_PARAM_RSA_E, &exponent) == 1 && BN_num_bytes(exponent) <= 4)
        e = static_cast<uint32_t>(BN_get_word(exponent));
    BN_free(exponent);
    if (bits <= 0 || bits % 16 != 0 || e == 0)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    const size_t n = static_cast<size_t>(bits) / 8;
    const size_t h = n / 2;
    BLOBHEADER header{PRIVATEKEYBLOB, CUR_BLOB_VERSION, 0, key.algorithm};
    RSAPUBKEY rsa{kRsaPrivateMagic, static_cast<DWORD>(bits), e};
    std::vector<uint8_t> blob(sizeof header + sizeof rsa);
    // Room for the whole blob is reserved first, so the inserts do not move it. A move would leave
    // unwiped copies of key parts in freed memory.
    blob.reserve(blob.size() + 2 * n + 5 * h);
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &rsa, sizeof rsa);
    const bool ok = LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_N, n, blob) &&
                    LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, h, blob) &&
                    LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, h, blob) &&
                    LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, h, blob) &&
                    LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, h, blob) &&
                    LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, h, blob) &&
                    LittleEndian(key.key.get(), OSSL_PKEY_PARAM_RSA_D, n, blob);
    // The result is held back so that the blob is wiped on success and failure alike.
    const BOOL delivered = ok ? DeliverBytes(blob.data(), blob.size(), data, dataLength)
                              : FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    SecureWipe(blob.data(), blob.size());
    return delivered;
}

BOOL CryptSignHashW(HCRYPTHASH hash, DWORD keySpec, const WCHAR* description, DWORD flags, BYTE* signature,
                    DWORD* signatureLength) {
    const std::string text = Narrow(description);
    return CryptSignHashA(hash, keySpec, description != nullptr ? text.c_str() : nullptr, flags, signature,
                          signatureLength);
}

} // namespace qelwin

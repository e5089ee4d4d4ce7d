/*
 * Keeps private keys as PEM files, in one folder for the user and one for the machine, and signs
 * and decrypts with them through OpenSSL. Open reads a file into a key object that is ready at
 * once. Create gives an object without a key: its properties are set first, then Finalize
 * generates the key or takes the imported one, and writes it to disk. Whether m_key is set tells
 * the two stages apart, and most methods check it first. The signing and decrypting functions at
 * the end know nothing of files and work on any key OpenSSL holds.
 */
#include "SoftwareKeyStorage.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CngKeyBlobImport.h"
#include "FileReplace.h"
#include "platform/Folders.h"
#include "platform/HexDigit.h"
#include "platform/PlatformLog.h"
#include "platform/PrivateKeyDecoding.h"
#include "platform/SecureWipe.h"
#include "platform/TextConv.h"

namespace qelwin {
namespace {

// Only names that end in this are listed, which keeps the certificates beside the keys
// (".pem.cer") out of the list.
const char kKeySuffix[] = ".pem";
// A key file is a PEM private key of a few kilobytes.
constexpr size_t kKeyFileLimit = 64 * 1024;
// The size of a new RSA key when no length is set before Finalize.
constexpr DWORD kDefaultRsaBits = 2048;

// Deleter for the smart pointers below, so that each early return gives the key back to OpenSSL.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

std::string KeyFolder(bool machine)
{
    return (machine ? ProgramDataFolder() : UserDataFolder()) + "/qel-keys";
}

// The UTF-8 bytes of the name in lower-case hex, so that a slash or a dot in a key name never
// becomes part of the path: "A/b" gives 412f62.pem. The result is empty for an empty name or one
// that cannot be converted, and the callers refuse it.
std::string FileNameOf(const std::wstring& name)
{
    static const char kDigits[] = "0123456789abcdef";
    const std::optional<std::string> utf8 = WideToUtf8(name);
    if (!utf8 || utf8->empty())
        return std::string();
    std::string file;
    for (unsigned char c : *utf8) {
        file += kDigits[c >> 4];
        file += kDigits[c & 15];
    }
    return file + kKeySuffix;
}

// The way back from FileNameOf: 412f62.pem gives "A/b". There is no name for a file with another
// suffix, with nothing before the suffix, with an odd number of digits, with a character that is
// not a hex digit, or whose bytes are not UTF-8.
std::optional<std::wstring> NameOfFile(const std::string& file)
{
    const size_t suffix = sizeof kKeySuffix - 1;
    if (file.size() <= suffix || file.compare(file.size() - suffix, suffix, kKeySuffix) != 0)
        return std::nullopt;
    const std::string hex = file.substr(0, file.size() - suffix);
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string utf8;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        utf8 += static_cast<char>(high * 16 + low);
    }
    return Utf8ToWide(utf8);
}

// Gives the key, or null with an errno value in `error`. Open tells a missing key (ENOENT) from a
// damaged one by that value, so it has to come through unchanged; a file that was read but holds
// no key gives EINVAL.
PkeyPtr ReadKeyFile(const std::string& path, int& error)
{
    std::string pem;
    FileDescriptor folder;
    std::string reached;
    error = ReachKeyFile(path, false, folder, reached);
    if (error == 0)
        error = ReadWholeFile(reached, kKeyFileLimit, pem);
    if (error != 0)
        return nullptr;
    // Our own decoder: OpenSSL's leaves copies of the key in freed memory.
    PkeyPtr key(DecodePrivateKeyPem(pem.data(), pem.size()));
    // The text holds the private key, so it is wiped before the result is looked at, and a failed
    // decoding leaves none of it behind either.
    SecureWipe(pem);
    if (!key) {
        PlatformLog("Key file " + path + " does not hold a private key; skipped");
        error = EINVAL;
    }
    return key;
}

bool IsEc(EVP_PKEY* key)
{
    return EVP_PKEY_is_a(key, "EC") != 0;
}

// ECDSA signatures as CNG gives them: r and s, each as long as the order.
SECURITY_STATUS EcdsaToFixed(EVP_PKEY* key, const KeyBytes& der, KeyBytes& signature)
{
    // d2i moves the pointer it is given, so it gets a copy and not the buffer's own start.
    const unsigned char* cursor = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    if (sig == nullptr)
        return NTE_INTERNAL_ERROR;
    // Bits rounded up to whole bytes: P-256 gives 32 and a signature of 64 bytes, P-384 gives 48
    // and 96. A smaller r or s is padded with zeros on the left, so that s starts at `half`
    // whatever the values are.
    const int half = (EVP_PKEY_get_bits(key) + 7) / 8;
    signature.assign(static_cast<size_t>(half) * 2, 0);
    const bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), signature.data(), half) == half &&
                    BN_bn2binpad(ECDSA_SIG_get0_s(sig), signature.data() + half, half) == half;
    // r and s belong to `sig`, so it may go only after both are copied out.
    ECDSA_SIG_free(sig);
    return ok ? ERROR_SUCCESS : NTE_INTERNAL_ERROR;
}

// One key, opened or being created. Just the key and its certificate are on disk; the usage, the
// policies and the window live in this object, and opening the key again starts from their
// defaults.
class SoftwareKey : public StoredKey {
public:
    SoftwareKey(std::wstring name, std::wstring algorithm, DWORD legacyKeySpec, std::string path, PkeyPtr key,
                bool overwrite)
        : StoredKey(std::move(name), std::move(algorithm), legacyKeySpec), m_path(std::move(path)),
          m_key(std::move(key)), m_overwrite(overwrite)
    {
    }

    // Still owned by this object, and null until Finalize has succeeded.
    EVP_PKEY* PublicKey() const override { return m_key.get(); }

    SECURITY_STATUS Sign(const void* paddingInfo, DWORD flags, const KeyBytes& hash, KeyBytes& signature) override
    {
        if (!m_key)
            return NTE_BAD_KEY;
        return SignWithKey(m_key.get(), paddingInfo, flags, hash, signature);
    }

    SECURITY_STATUS Decrypt(const void* paddingInfo, DWORD flags, const KeyBytes& input, KeyBytes& output) override
    {
        if (!m_key)
            return NTE_BAD_KEY;
        return DecryptWithKey(m_key.get(), paddingInfo, flags, input, output);
    }

    // The number properties fill `word` and share the copy at the end, while the certificate and
    // the window handle return their own bytes. A window that was not set, or set to 0, is
    // answered as not supported.
    SECURITY_STATUS GetProperty(const std::wstring& property, KeyBytes& value) const override
    {
        DWORD word = 0;
        if (property == NCRYPT_LENGTH_PROPERTY)
            word = m_key ? static_cast<DWORD>(EVP_PKEY_get_bits(m_key.get())) : m_bits;
        else if (property == NCRYPT_KEY_USAGE_PROPERTY)
            word = m_usage;
        else if (property == NCRYPT_EXPORT_POLICY_PROPERTY)
            word = m_exportPolicy;
        else if (property == NCRYPT_UI_POLICY_PROPERTY)
            word = m_uiPolicy;
        else if (property == NCRYPT_CERTIFICATE_PROPERTY) {
            std::string der;
            FileDescriptor folder;
            std::string reached;
            // A key that is not finished, a certificate file that cannot be read and an empty one
            // all give the same answer: there is no certificate.
            if (!m_key || ReachKeyFile(CertificatePath(), false, folder, reached) != 0 ||
                ReadWholeFile(reached, kKeyFileLimit, der) != 0 || der.empty())
                return NTE_NOT_FOUND;
            value.assign(der.begin(), der.end());
            return ERROR_SUCCESS;
        } else if (property == NCRYPT_WINDOW_HANDLE_PROPERTY && m_window != 0) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&m_window);
            value.assign(bytes, bytes + sizeof m_window);
            return ERROR_SUCCESS;
        } else
            return NTE_NOT_SUPPORTED;
        value.assign(reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + sizeof word);
        return ERROR_SUCCESS;
    }

    // The key's stage decides what may be set. The certificate needs a finished key, because it is
    // written to disk at once; the window handle can be set at any time; the others describe a key
    // still to be made and are refused once m_key is set. Values of a fixed size must have exactly
    // that size before they are copied.
    SECURITY_STATUS SetProperty(const std::wstring& property, const KeyBytes& value) override
    {
        if (property == NCRYPT_CERTIFICATE_PROPERTY) {
            // Kept beside the key file; no bytes clear it.
            if (!m_key)
                return NTE_INVALID_PARAMETER;
            // The same limit GetProperty reads with, so that what is stored here can be read back.
            if (value.size() > kKeyFileLimit)
                return NTE_INVALID_PARAMETER;
            FileDescriptor folder;
            std::string reached;
            if (ReachKeyFile(CertificatePath(), false, folder, reached) != 0)
                return NTE_PERM;
            // Clearing a certificate that is not there counts as done.
            if (value.empty())
                return unlink(reached.c_str()) == 0 || errno == ENOENT ? ERROR_SUCCESS : NTE_PERM;
            return ReplaceFile(reached, std::string(value.begin(), value.end()), 0600) == 0 ? ERROR_SUCCESS
                                                                                             : NTE_PERM;
        }
        if (property == NCRYPT_WINDOW_HANDLE_PROPERTY) {
            if (value.size() != sizeof m_window)
                return NTE_INVALID_PARAMETER;
            std::memcpy(&m_window, value.data(), sizeof m_window);
            return ERROR_SUCCESS;
        }
        if (property == NCRYPT_UI_POLICY_PROPERTY) {
            NCRYPT_UI_POLICY policy{};
            if (m_key || value.size() != sizeof policy)
                return NTE_INVALID_PARAMETER;
            std::memcpy(&policy, value.data(), sizeof policy);
            if (policy.dwVersion != 1)
                return NTE_INVALID_PARAMETER;
            // Just the flags are kept. The structure's text pointers lead into the caller's memory
            // and may not outlive this call.
            m_uiPolicy = policy.dwFlags;
            return ERROR_SUCCESS;
        }
        if (property == BCRYPT_RSAFULLPRIVATE_BLOB || property == BCRYPT_ECCPRIVATE_BLOB) {
            if (m_key)
                return NTE_INVALID_PARAMETER;
            // The blob must be of the algorithm Create was given: a P-384 key is bad data for a
            // P-256 one. It waits in m_imported until Finalize, and a second import replaces the
            // first.
            PkeyPtr imported(KeyFromPrivateBlob(property, value));
            if (!imported || CngAlgorithmOf(imported.get()) != Algorithm())
                return NTE_BAD_DATA;
            m_imported = std::move(imported);
            return ERROR_SUCCESS;
        }
        if (property == NCRYPT_KEY_USAGE_PROPERTY || property == NCRYPT_EXPORT_POLICY_PROPERTY) {
            if (m_key || value.size() != sizeof(DWORD))
                return NTE_INVALID_PARAMETER;
            std::memcpy(property == NCRYPT_KEY_USAGE_PROPERTY ? &m_usage : &m_exportPolicy, value.data(),
                        sizeof(DWORD));
            return ERROR_SUCCESS;
        }
        if (property != NCRYPT_LENGTH_PROPERTY)
            return NTE_NOT_SUPPORTED;
        if (m_key || value.size() != sizeof(DWORD))
            return NTE_INVALID_PARAMETER;
        DWORD bits = 0;
        std::memcpy(&bits, value.data(), sizeof bits);
        // A named curve takes its own size only.
        if (Algorithm() == BCRYPT_ECDSA_P256_ALGORITHM || Algorithm() == BCRYPT_ECDSA_P384_ALGORITHM)
            return bits == (Algorithm() == BCRYPT_ECDSA_P256_ALGORITHM ? 256u : 384u) ? ERROR_SUCCESS
                                                                                      : NTE_INVALID_PARAMETER;
        // Both ends of the range are allowed. The size is used when Finalize generates the key, so
        // an imported key keeps its own.
        if (bits < 512 || bits > 16384 || Algorithm() != BCRYPT_RSA_ALGORITHM)
            return NTE_INVALID_PARAMETER;
        m_bits = bits;
        return ERROR_SUCCESS;
    }

    // Ends the creation stage, and succeeds once at most. An imported key goes before a generated
    // one. m_key is set only after Store has succeeded, so a key that did not reach the disk is
    // never used for signing, and the properties stay open to change.
    SECURITY_STATUS Finalize() override
    {
        if (m_key)
            return NTE_INVALID_PARAMETER;
        PkeyPtr key = std::move(m_imported);
        if (!key && Algorithm() == BCRYPT_RSA_ALGORITHM)
            key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(m_bits)));
        else if (!key && Algorithm() == BCRYPT_ECDSA_P256_ALGORITHM)
            key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
        else if (!key && Algorithm() == BCRYPT_ECDSA_P384_ALGORITHM)
            key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
        if (!key)
            return NTE_INTERNAL_ERROR;
        const SECURITY_STATUS status = Store(key.get());
        if (status == ERROR_SUCCESS)
            m_key = std::move(key);
        return status;
    }

    // A missing key file gives NTE_BAD_KEYSET, any other failure NTE_PERM. The certificate goes
    // after the key, and its result is ignored since a key need not have one.
    SECURITY_STATUS Delete() override
    {
        FileDescriptor folder;
        std::string reached;
        if (int rc = ReachKeyFile(m_path, false, folder, reached); rc != 0)
            return rc == ENOENT ? NTE_BAD_KEYSET : NTE_PERM;
        if (unlink(reached.c_str()) != 0)
            return errno == ENOENT ? NTE_BAD_KEYSET : NTE_PERM;
        unlink((reached + ".cer").c_str());
        return ERROR_SUCCESS;
    }

private:
    // The key's certificate (DER), named after the key file.
    std::string CertificatePath() const { return m_path + ".cer"; }

    // Writes the key as PEM, replacing a file of that name only when the key was created with the
    // overwrite flag.
    SECURITY_STATUS Store(EVP_PKEY* key) const
    {
        FileDescriptor folder;
        std::string reached;
        if (ReachKeyFile(m_path, true, folder, reached) != 0)
            return NTE_PERM;
        // Create has checked this already, but another key of the same name may have been stored
        // since. The last part of the path is looked up in the open folder without following
        // links, so a symbolic link counts as existing even when it leads nowhere.
        if (!m_overwrite && faccessat(folder.Get(), reached.c_str() + reached.rfind('/') + 1, F_OK,
                                      AT_SYMLINK_NOFOLLOW) == 0)
            return NTE_EXISTS;
        // Holds the PEM text in OpenSSL's secure heap where the process has set one up.
        BIO* bio = BIO_new(BIO_s_secmem());
        if (bio == nullptr || PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            // BIO_free accepts null, so both failures can leave here.
            BIO_free(bio);
            return NTE_INTERNAL_ERROR;
        }
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        // `data` points into the BIO, so the text is copied before the BIO is freed. The copy is
        // wiped below, whether or not the file could be written.
        std::string pem(data, static_cast<size_t>(length));
        BIO_free(bio);
        // The PEM has no passphrase, so the 0600 mode is what keeps it to its owner.
        const int error = ReplaceFile(reached, pem, 0600);
        SecureWipe(pem);
        return error == 0 ? ERROR_SUCCESS : NTE_PERM;
    }

    // The PEM file; the certificate's path is made from it.
    std::string m_path;
    PkeyPtr m_key;
    // Read by Store alone. An opened key has false here and never gets that far, as Finalize
    // refuses a key that is already set.
    bool m_overwrite;
    // Counts until m_key is set; from then on the length comes from the key itself.
    DWORD m_bits = kDefaultRsaBits;
    // Set before finalising; a key opened from its file may do everything.
    DWORD m_usage = NCRYPT_ALLOW_ALL_USAGES;
    // Kept for the life of the handle that set them.
    DWORD m_exportPolicy = 0;
    DWORD m_uiPolicy = 0;
    // 0 stands for no window.
    ULONG_PTR m_window = 0;
    // Set before finalising: the key to keep instead of a new one.
    PkeyPtr m_imported;
};

// Has no state of its own: each call picks the folder by the machine flag and reads the disk, so
// keys that other processes add or remove are seen by the next call.
class SoftwareKeyStorage : public KeyStorage {
public:
    SECURITY_STATUS Open(const std::wstring& name, DWORD legacyKeySpec, DWORD flags,
                         std::unique_ptr<StoredKey>& key) override
    {
        const std::string file = FileNameOf(name);
        if (file.empty())
            return NTE_INVALID_PARAMETER;
        const std::string path = KeyFolder((flags & NCRYPT_MACHINE_KEY_FLAG) != 0) + "/" + file;
        int error = 0;
        PkeyPtr pkey = ReadKeyFile(path, error);
        // A missing file means there is no such key; everything else, from a refused read to a
        // damaged PEM, means the key is bad.
        if (!pkey)
            return error == ENOENT ? NTE_BAD_KEYSET : NTE_BAD_KEY;
        // Taken before the next line moves `pkey` away: the order in which a call's arguments are
        // evaluated is not fixed, so asking for it there could meet an empty pointer.
        const std::wstring algorithm = CngAlgorithmOf(pkey.get());
        key = std::make_unique<SoftwareKey>(name, algorithm, legacyKeySpec, path, std::move(pkey), false);
        return ERROR_SUCCESS;
    }

    // Writes nothing to disk. The object it gives has no key, and the file appears when Finalize
    // is called; a handle dropped before that leaves no trace.
    SECURITY_STATUS Create(const std::wstring& algorithm, const std::wstring& name, DWORD legacyKeySpec,
                           DWORD flags, std::unique_ptr<StoredKey>& key) override
    {
        if (algorithm != BCRYPT_RSA_ALGORITHM && algorithm != BCRYPT_ECDSA_P256_ALGORITHM &&
            algorithm != BCRYPT_ECDSA_P384_ALGORITHM)
            return NTE_NOT_SUPPORTED;
        const std::string file = FileNameOf(name);
        if (file.empty())
            return NTE_INVALID_PARAMETER;
        const std::string path = KeyFolder((flags & NCRYPT_MACHINE_KEY_FLAG) != 0) + "/" + file;
        // An early answer for the caller; Store looks again when the key is written.
        if ((flags & NCRYPT_OVERWRITE_KEY_FLAG) == 0 && access(path.c_str(), F_OK) == 0)
            return NTE_EXISTS;
        key = std::make_unique<SoftwareKey>(name, algorithm, legacyKeySpec, path, nullptr,
                                            (flags & NCRYPT_OVERWRITE_KEY_FLAG) != 0);
        return ERROR_SUCCESS;
    }

    // Adds the keys of one folder to `keys` without clearing it. A folder that cannot be reached
    // or opened counts as empty, not as an error.
    SECURITY_STATUS List(const std::wstring&, DWORD flags, std::vector<KeyListing>& keys) override
    {
        const bool machine = (flags & NCRYPT_MACHINE_KEY_FLAG) != 0;
        const std::string folder = KeyFolder(machine);
        FileDescriptor held;
        std::string reached;
        // Only the folder is wanted here; "x" just completes the path the call takes.
        if (ReachKeyFile(folder + "/x", false, held, reached) != 0)
            return ERROR_SUCCESS; // no keys yet, or none of this user's
        DIR* dir = opendir(PathOfOpenFolder(held).c_str());
        if (dir == nullptr)
            return ERROR_SUCCESS;
        // The names are collected first, and the folder is closed before any key is read. readdir
        // promises no order, so they are sorted; as the names are hex, that is the byte order of
        // the UTF-8 key names.
        std::vector<std::string> files;
        while (const dirent* entry = readdir(dir))
            files.push_back(entry->d_name);
        closedir(dir);
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            const std::optional<std::wstring> name = NameOfFile(file);
            if (!name)
                continue;
            int error = 0;
            // The algorithm is known only from the key itself, so each file is decoded. One that
            // fails is passed over and does not hide the others.
            PkeyPtr pkey = ReadKeyFile(folder + "/" + file, error);
            if (!pkey)
                continue;
            keys.push_back({*name, CngAlgorithmOf(pkey.get()), 0, machine ? NCRYPT_MACHINE_KEY_FLAG : 0});
        }
        return ERROR_SUCCESS;
    }
};

} // namespace

std::unique_ptr<KeyStorage> MakeSoftwareKeyStorage()
{
    return std::make_unique<SoftwareKeyStorage>();
}

// `hash` is the finished digest, and nothing is hashed here. An EC key takes no padding at all,
// while an RSA key needs PKCS #1 or PSS; if both flags are given, PKCS #1 is used.
SECURITY_STATUS SignWithKey(EVP_PKEY* key, const void* paddingInfo, DWORD flags, const KeyBytes& hash,
                            KeyBytes& signature)
{
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context || EVP_PKEY_sign_init(context.get()) != 1)
        return NTE_INTERNAL_ERROR;
    if (IsEc(key)) {
        if (paddingInfo != nullptr || (flags & (NCRYPT_PAD_PKCS1_FLAG | NCRYPT_PAD_PSS_FLAG)) != 0)
            return NTE_INVALID_PARAMETER;
    } else if ((flags & NCRYPT_PAD_PKCS1_FLAG) != 0) {
        const auto* info = static_cast<const BCRYPT_PKCS1_PADDING_INFO*>(paddingInfo);
        if (info == nullptr || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1)
            return NTE_INVALID_PARAMETER;
        // With a digest named, OpenSSL puts its identifier before the hash, and the length must
        // fit: 32 bytes for SHA-256. Without a name the bytes are padded as they are.
        if (info->pszAlgId != nullptr) {
            const EVP_MD* md = DigestOfCngName(info->pszAlgId);
            if (md == nullptr)
                return NTE_NOT_SUPPORTED;
            if (hash.size() != static_cast<size_t>(EVP_MD_get_size(md)) ||
                EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1)
                return NTE_INVALID_PARAMETER;
        }
    } else if ((flags & NCRYPT_PAD_PSS_FLAG) != 0) {
        const auto* info = static_cast<const BCRYPT_PSS_PADDING_INFO*>(paddingInfo);
        if (info == nullptr)
            return NTE_INVALID_PARAMETER;
        const EVP_MD* md = DigestOfCngName(info->pszAlgId);
        if (md == nullptr)
            return NTE_NOT_SUPPORTED;
        // The salt limit also protects the cast: 0xFFFFFFFF would turn into -1, which OpenSSL
        // takes to mean a salt as long as the digest. The padding information names one digest, so
        // it serves for MGF1 too.
        if (hash.size() != static_cast<size_t>(EVP_MD_get_size(md)) || info->cbSalt > 1024 ||
            EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PSS_PADDING) != 1 ||
            EVP_PKEY_CTX_set_signature_md(context.get(), md) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), md) != 1 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(context.get(), static_cast<int>(info->cbSalt)) != 1)
            return NTE_INVALID_PARAMETER;
    } else {
        return NTE_INVALID_PARAMETER;
    }
    // The first call only gives the largest size; the second one signs and sets the real length.
    // An EC signature is DER at this point and often shorter than the largest size, hence the cut.
    size_t length = 0;
    if (EVP_PKEY_sign(context.get(), nullptr, &length, hash.data(), hash.size()) != 1)
        return NTE_INVALID_PARAMETER;
    KeyBytes produced(length);
    if (EVP_PKEY_sign(context.get(), produced.data(), &length, hash.data(), hash.size()) != 1)
        return NTE_INVALID_PARAMETER;
    produced.resize(length);
    if (IsEc(key))
        return EcdsaToFixed(key, produced, signature);
    signature = std::move(produced);
    return ERROR_SUCCESS;
}

// For RSA keys only. One padding flag is required, and if several are given the first in the order
// PKCS #1, OAEP, none is used. `output` is changed only on success.
SECURITY_STATUS DecryptWithKey(EVP_PKEY* key, const void* paddingInfo, DWORD flags, const KeyBytes& input,
                               KeyBytes& output)
{
    if (!EVP_PKEY_is_a(key, "RSA"))
        return NTE_NOT_SUPPORTED;
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1)
        return NTE_INTERNAL_ERROR;
    int padding = 0;
    if ((flags & NCRYPT_PAD_PKCS1_FLAG) != 0)
        padding = RSA_PKCS1_PADDING;
    else if ((flags & NCRYPT_PAD_OAEP_FLAG) != 0)
        padding = RSA_PKCS1_OAEP_PADDING;
    else if ((flags & NCRYPT_NO_PADDING_FLAG) != 0)
        padding = RSA_NO_PADDING;
    else
        return NTE_INVALID_PARAMETER;
    if (EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1)
        return NTE_INVALID_PARAMETER;
    // Without padding information OAEP keeps OpenSSL's default digest, SHA-1.
    if (padding == RSA_PKCS1_OAEP_PADDING && paddingInfo != nullptr) {
        const auto* info = static_cast<const BCRYPT_OAEP_PADDING_INFO*>(paddingInfo);
        const EVP_MD* md = DigestOfCngName(info->pszAlgId);
        if (md == nullptr || EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), md) != 1)
            return NTE_NOT_SUPPORTED;
    }
    // The size asked for first is an upper bound. With a 2048-bit key it is 256 bytes, and a
    // padded 32-byte secret is cut to 32 after the second call.
    size_t length = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &length, input.data(), input.size()) != 1)
        return NTE_BAD_DATA;
    KeyBytes produced(length);
    if (EVP_PKEY_decrypt(context.get(), produced.data(), &length, input.data(), input.size()) != 1) {
        // A failed decryption may have left part of the plain text in the buffer.
        SecureWipe(produced.data(), produced.size());
        return NTE_BAD_DATA;
    }
    produced.resize(length);
    output = std::move(produced);
    return ERROR_SUCCESS;
}

} // namespace qelwin

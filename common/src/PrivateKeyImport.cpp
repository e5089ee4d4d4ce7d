#include "common/PrivateKeyImport.h"

#include "common/KeyDerivationWork.h"
#include "common/Pkcs12Reader.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

namespace qelstd {

namespace {

// Hands OpenSSL the caller's password and never prompts on a terminal.
int PasswordCallback(char* buffer, int size, int, void* user)
{
    if (!user || size <= 0)
        return 0;
    const char* password = static_cast<const char*>(user);
    const size_t length = std::strlen(password);
    if (length > static_cast<size_t>(size))
        return 0;
    std::memcpy(buffer, password, length);
    return static_cast<int>(length);
}

// A wrong password shows as a failed decryption somewhere in the queue: in
// the PEM reader, in EVP, in the provider that ran the cipher or in the
// PKCS#8 decryption, or as a password that could not be had. The queue is
// emptied.
bool BadDecryptQueued()
{
    bool bad = false;
    for (unsigned long e; (e = ERR_get_error()) != 0;) {
        const int lib = ERR_GET_LIB(e);
        const int reason = ERR_GET_REASON(e);
        bad = bad || (lib == ERR_LIB_PEM && (reason == PEM_R_BAD_DECRYPT || reason == PEM_R_BAD_PASSWORD_READ)) ||
              (lib == ERR_LIB_EVP && reason == EVP_R_BAD_DECRYPT) || (lib == ERR_LIB_PROV && reason == 100) ||
              (lib == ERR_LIB_PKCS12 && reason == PKCS12_R_PKCS12_CIPHERFINAL_ERROR);
    }
    return bad;
}

// One PEM block as PEM_read_bio gives it; the decoded bytes are wiped.
struct PemBlock {
    PemBlock() = default;
    PemBlock(const PemBlock&) = delete;
    PemBlock& operator=(const PemBlock&) = delete;
    ~PemBlock()
    {
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_clear_free(data, length > 0 ? static_cast<size_t>(length) : 0);
    }

    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
};

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The block's bytes as an encrypted PKCS#8 key, null for any other: no
// unencrypted key (its first member is an INTEGER) reads as one.
std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> EncryptedKeyOf(const PemBlock& block)
{
    const unsigned char* cursor = block.data;
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> encrypted(d2i_X509_SIG(nullptr, &cursor, block.length),
                                                                   X509_SIG_free);
    ERR_clear_error();
    return encrypted;
}

// An encrypted PKCS#8 key: its derivation is weighed before it runs, and
// runs once. Any failure after it is a wrong password.
KeyImportResult ReadEncryptedPkcs8(const X509_SIG* encrypted, const char* password, EVP_PKEY** key)
{
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(encrypted, &algorithm, nullptr);
    if (!DerivationWork().Add(PbeAlgorithmWork(algorithm)))
        return KeyImportResult::TooCostly;
    // No password is the empty one, as OpenSSL's reader hands it over.
    const char* phrase = password ? password : "";
    PKCS8_PRIV_KEY_INFO* info = PKCS8_decrypt(encrypted, phrase, static_cast<int>(std::strlen(phrase)));
    *key = info ? EVP_PKCS82PKEY(info) : nullptr;
    PKCS8_PRIV_KEY_INFO_free(info);
    ERR_clear_error();
    return *key ? KeyImportResult::Ok : KeyImportResult::WrongPassword;
}

// OpenSSL's reader over one block of text.
KeyImportResult ReadPemBlock(const char* pem, size_t size, const char* password, EVP_PKEY** key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, static_cast<int>(size)), BIO_free);
    if (!bio)
        return KeyImportResult::NoReader;
    ERR_clear_error();
    *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, PasswordCallback, const_cast<char*>(password));
    if (*key) {
        ERR_clear_error();
        return KeyImportResult::Ok;
    }
    const bool badDecrypt = BadDecryptQueued();
    return badDecrypt || PemIsEncrypted(pem, size) ? KeyImportResult::WrongPassword : KeyImportResult::NoKey;
}

} // namespace

bool PemIsEncrypted(const char* pem, size_t size)
{
    const std::string_view text(pem, size);
    return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
           text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

bool AsciiPassword(const wchar_t* password, std::string& storage, const char*& ascii)
{
    ascii = nullptr;
    if (!password)
        return true;
    storage.clear();
    for (const wchar_t* p = password; *p; ++p) {
        if (*p < 0 || *p > 0x7F)
            return false;
        storage += static_cast<char>(*p);
    }
    ascii = storage.c_str();
    return true;
}

KeyImportResult ReadPemPrivateKey(const char* pem, const char* password, EVP_PKEY** key)
{
    return ReadPemPrivateKey(pem, std::strlen(pem), password, key);
}

KeyImportResult ReadPemPrivateKey(const char* pem, size_t size, const char* password, EVP_PKEY** key)
{
    *key = nullptr;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        size <= static_cast<size_t>(INT_MAX) ? BIO_new_mem_buf(pem, static_cast<int>(size)) : nullptr, BIO_free);
    if (!bio)
        return KeyImportResult::NoReader;
    ERR_clear_error();
    // The first block that holds a private key, as OpenSSL's reader takes
    // it; each block is read as text only.
    for (;;) {
        const size_t start = size - static_cast<size_t>(BIO_pending(bio.get()));
        PemBlock block;
        if (PEM_read_bio(bio.get(), &block.name, &block.header, &block.data, &block.length) != 1)
            break;
        const size_t end = size - static_cast<size_t>(BIO_pending(bio.get()));
        const std::string_view name(block.name);
        if (name != "PRIVATE KEY" && !EndsWith(name, " PRIVATE KEY"))
            continue;
        const auto encrypted = EncryptedKeyOf(block);
        if (name == "ENCRYPTED PRIVATE KEY")
            return encrypted ? ReadEncryptedPkcs8(encrypted.get(), password, key)
                             : KeyImportResult::WrongPassword; // as OpenSSL's reader answers one that does not decode
        // An encrypted PKCS#8 key under another name: OpenSSL's reader
        // derives its key ("PRIVATE KEY", "RSA PRIVATE KEY") and then gives
        // none. Nothing is derived for it.
        if (encrypted)
            return KeyImportResult::NoKey;
        // The older encryption ("Proc-Type: 4,ENCRYPTED") derives its key
        // and IV with one MD5 hash whatever the file says: within the bound.
        // OpenSSL's reader over that block alone: it would go on to the
        // blocks after one it cannot decode, which are not counted.
        return ReadPemBlock(pem + start, end - start, password, key);
    }
    ERR_clear_error();
    return KeyImportResult::NoKey;
}

KeyImportResult ReadPfxPrivateKey(const unsigned char* data, long size, const char* password, EVP_PKEY** key)
{
    *key = nullptr;
    const unsigned char* p = data;
    PKCS12* pkcs12 = d2i_PKCS12(nullptr, &p, size);
    if (!pkcs12) {
        ERR_clear_error();
        return KeyImportResult::NotPkcs12;
    }
    Pkcs12Contents contents;
    const Pkcs12ReadResult read = ReadPkcs12(pkcs12, password, contents);
    PKCS12_free(pkcs12);
    if (read == Pkcs12ReadResult::WrongPassword)
        return KeyImportResult::WrongPassword;
    if (read == Pkcs12ReadResult::TooCostly)
        return KeyImportResult::TooCostly;
    if (read != Pkcs12ReadResult::Read)
        return KeyImportResult::ParseFailure;
    *key = contents.key;
    contents.key = nullptr;
    return *key ? KeyImportResult::Ok : KeyImportResult::NoKey;
}

} // namespace qelstd

#include "common/PrivateKeyImport.h"
#include "common/Pkcs12Reader.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <climits>
#include <cstring>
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
    BIO* bio = size <= static_cast<size_t>(INT_MAX) ? BIO_new_mem_buf(pem, static_cast<int>(size)) : nullptr;
    if (!bio)
        return KeyImportResult::NoReader;
    ERR_clear_error();
    *key = PEM_read_bio_PrivateKey(bio, nullptr, PasswordCallback, const_cast<char*>(password));
    BIO_free(bio);
    if (*key) {
        ERR_clear_error();
        return KeyImportResult::Ok;
    }
    const bool badDecrypt = BadDecryptQueued();
    return badDecrypt || PemIsEncrypted(pem, size) ? KeyImportResult::WrongPassword : KeyImportResult::NoKey;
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
    if (read != Pkcs12ReadResult::Read)
        return KeyImportResult::ParseFailure;
    *key = contents.key;
    contents.key = nullptr;
    return *key ? KeyImportResult::Ok : KeyImportResult::NoKey;
}

} // namespace qelstd

/*
 * Reads private keys out of PEM text and PKCS#12 data in memory and turns each way of failing into
 * a numbered CryptException. Both readers check pointer and size first, then pass the narrow
 * password to the shared qelstd readers. Keys, certificates and stacks handed out belong to the
 * caller.
 */
#include "KeyImport.h"

#include "common/Pkcs12Reader.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptText.h"
#include "common/PrivateKeyImport.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include <cwchar>
#include <memory>

namespace QelCrypt2Lib {

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

void CheckKeyData(const void* data, int size)
{
    // Both readers pass here before a size is used, so a negative one never reaches the cast to
    // size_t.
    if (!data)
        ThrowCryptException(102, L"CryptKey - pData=NULL");
    if (size <= 0)
        ThrowCryptException(102, L"CryptKey - nSize<=0");
}

BIO* CheckedBio(const void* data, int size)
{
    CheckKeyData(data, size);
    // The BIO reads the caller's buffer in place, so data must stay valid as long as the BIO does.
    BIO* bio = BIO_new_mem_buf(data, size);
    if (!bio)
        ThrowCryptException(104, L"CryptKey - pBioKey=NULL");
    return bio;
}

} // namespace

// A null password is remembered apart from an empty one: Get() gives null for the first and "" for
// the second.
NarrowPassword::NarrowPassword(const wchar_t* password) : m_given(password != nullptr)
{
    if (!password)
        return;
    // Character by character into one buffer sized beforehand: no other
    // copy of the password is made on the way.
    m_text.reserve(std::wcslen(password));
    for (const wchar_t* c = password; *c; ++c) {
        if (*c < 0 || *c > 0x7F) {
            // The destructor does not run for an object whose constructor throws, so the
            // characters taken so far are wiped here. With L"abä" the third one (0xE4) is above
            // 0x7F: "ab" is wiped and 131 thrown.
            OPENSSL_cleanse(&m_text[0], m_text.size());
            ThrowCryptException(131, L"");
        }
        m_text.push_back(static_cast<char>(*c));
    }
}

NarrowPassword::~NarrowPassword()
{
    if (!m_text.empty())
        OPENSSL_cleanse(&m_text[0], m_text.size());
}

EVP_PKEY* ReadPemPrivateKey(const void* data, int size, const char* password)
{
    CheckKeyData(data, size);
    EVP_PKEY* key = nullptr;
    switch (qelstd::ReadPemPrivateKey(static_cast<const char*>(data), static_cast<size_t>(size), password, &key)) {
    case qelstd::KeyImportResult::Ok:
        return key;
    case qelstd::KeyImportResult::NoReader:
        ThrowCryptException(104, L"CryptKey - pBioKey=NULL");
    case qelstd::KeyImportResult::WrongPassword:
        ThrowCryptException(132, L"");
    case qelstd::KeyImportResult::TooCostly:
        ThrowCryptException(107, L"CryptKey - key derivation too costly");
    default:
        ThrowCryptException(107, L"");
    }
}

void ParsePkcs12(const void* data, int size, const char* password, EVP_PKEY** key, X509** cert,
                 STACK_OF(X509)** ca)
{
    BioPtr bio(BIO_new_mem_buf(data, size));
    if (!bio)
        ThrowCryptException(104, L"");
    ERR_clear_error();
    PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
    if (!p12) {
        // The decoding failure is reported as 112, so OpenSSL's own entries must not stay queued
        // for a later, unrelated call.
        ERR_clear_error();
        ThrowCryptException(112, L"");
    }
    qelstd::Pkcs12Contents contents;
    const qelstd::Pkcs12ReadResult read = qelstd::ReadPkcs12(p12, password, contents);
    // Freed before the result is looked at, so that the throws below do not leak it.
    PKCS12_free(p12);
    if (read == qelstd::Pkcs12ReadResult::TooCostly)
        ThrowCryptException(133, L"CryptKey - key derivation too costly");
    if (read != qelstd::Pkcs12ReadResult::Read)
        ThrowCryptException(read == qelstd::Pkcs12ReadResult::WrongPassword ? 132 : 133, L"");
    *key = contents.key;
    // Clearing the field completes the handover: the caller's pointer is now the one that owns the
    // key. The outputs are written after the last throw, so a failure leaves them as they were.
    contents.key = nullptr;
    if (cert) {
        *cert = contents.certificate;
        contents.certificate = nullptr;
    }
    if (ca) {
        *ca = contents.others;
        contents.others = nullptr;
    }
}

EVP_PKEY* ReadPfxPrivateKey(const void* data, int size, const char* password)
{
    // Held for its checks of data and size, which ParsePkcs12 relies on; that function opens a BIO
    // of its own.
    const BioPtr checked(CheckedBio(data, size));
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    ParsePkcs12(data, size, password, &key, &cert, &ca);
    // Certificate and stack are released before the key is tested, so the throw for a file without
    // a key leaks nothing. Both calls accept null.
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    if (!key)
        ThrowCryptException(107, L"");
    return key;
}

} // namespace QelCrypt2Lib

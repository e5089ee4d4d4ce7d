/*
 * Holds certificates, CRLs and OCSP responses in vectors and fills the certificate list from PEM
 * text, from a PKCS#12 container or one object at a time. Certificates read by either loading
 * constructor pass through the pointer overload of AddCertificate, which wraps each one and
 * attaches a key if there is one. The getters return their vectors by value, so callers can't
 * change the store through them. CloseStore empties the certificate list too, so it has to run
 * before loading and not after.
 */
#include "KeyImport.h"
#include "crypt2/CryptException.h"
#include "crypt2/X509Store.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>

namespace QelCrypt2Lib {
namespace {

// Frees the stack together with the certificates in it, so an entry that must outlive the stack
// needs its own hold on the X509.
struct CertStackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

} // namespace

X509MemoryStore::X509MemoryStore(const char* pem)
{
    if (!pem)
        ThrowCryptException(102, L"pData=NULL");
    const size_t length = std::strlen(pem);
    if (length == 0)
        ThrowCryptException(102, L"nDataLength<=0");
    // A memory BIO reads the caller's text in place, so pem has to stay valid until the loop below
    // has finished.
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem, OpenSslLength(length, L"nDataLength>INT_MAX")),
                                            BIO_free);
    if (!bio)
        ThrowCryptException(104, L"pBioKey=NULL");
    CloseStore();
    CertStack certs(sk_X509_new_null());
    if (!certs)
        ThrowCryptException(104, L"");
    // Ends at the end of the text or at the first block that can't be read. Two certificates
    // followed by a remark give two entries; text without a certificate gives an empty store and
    // no exception.
    while (!BIO_eof(bio.get())) {
        X509* cert = PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr);
        if (!cert)
            break; // the rest of the text is ignored
        // The stack takes over the certificate only if the push succeeds, hence the manual free on
        // failure.
        if (!sk_X509_push(certs.get(), cert)) {
            X509_free(cert);
            ThrowCryptException(104, L"");
        }
    }
    // The read that ended the loop leaves an error in OpenSSL's queue, where a later, unrelated
    // check could find it.
    ERR_clear_error();
    AddCertificates(certs.get());
}

X509MemoryStore::X509MemoryStore(const unsigned char* data, int size, const wchar_t* password)
{
    const NarrowPassword narrow(password);
    const char* pass = narrow.Get();
    if (!data)
        ThrowCryptException(102, L"pData=NULL");
    if (size <= 0)
        ThrowCryptException(102, L"nSize<=0");
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    CloseStore();
    ParsePkcs12(data, size, pass, &key, &cert, &ca);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> ownedKey(key, EVP_PKEY_free);
    std::unique_ptr<X509, void (*)(X509*)> ownedCert(cert, X509_free);
    const CertStack ownedCa(ca);
    // The container's own certificate goes in first and is the only one given the key. Both checks
    // are needed because the add methods throw on null.
    if (cert)
        AddCertificate(cert, key);
    if (ca)
        AddCertificates(ca);
}

X509MemoryStore::~X509MemoryStore()
{
    CloseStore();
}

void X509MemoryStore::AddCertificate(X509* cert, EVP_PKEY* key)
{
    if (!cert)
        ThrowCryptException(102, L"pCert=NULL");
    X509Certificate wrapped(cert, X509Duplicate);
    if (key) {
        std::unique_ptr<CryptKey> cryptKey(CryptKey::FromEvpPkey(key));
        wrapped.SetPrivateKey(cryptKey.get());
    }
    m_certificates.push_back(std::move(wrapped));
}

void X509MemoryStore::AddCertificate(const X509Certificate& cert)
{
    m_certificates.push_back(X509Certificate(cert));
}

void X509MemoryStore::AddCertificates(STACK_OF(X509) * certs)
{
    if (!certs)
        ThrowCryptException(102, L"pCerts=NULL");
    for (int i = 0; i < sk_X509_num(certs); ++i)
        AddCertificate(sk_X509_value(certs, i), nullptr);
}

void X509MemoryStore::AddCrl(const X509Crl& crl)
{
    m_crls.push_back(crl);
}

void X509MemoryStore::AddOcspResponse(const QelOcsp2Lib::OcspResponse& response)
{
    m_ocspResponses.push_back(response);
}

// The argument is both search key and result: it is overwritten only on a match and keeps its
// value when false is returned.
bool X509MemoryStore::FindCertificate(X509Certificate& cert, bool loadKey)
{
    for (const X509Certificate& stored : m_certificates) {
        if (stored.Equals(cert)) {
            // The key is removed from a copy, so the stored certificate keeps its own for later
            // calls.
            X509Certificate copy(stored);
            if (!loadKey)
                copy.SetPrivateKey(nullptr);
            cert = std::move(copy);
            return true;
        }
    }
    return false;
}

qelstd::QelVector<X509Certificate> X509MemoryStore::GetCertificates()
{
    return m_certificates;
}

qelstd::QelVector<X509Crl> X509MemoryStore::GetCrls()
{
    return m_crls;
}

qelstd::QelVector<QelOcsp2Lib::OcspResponse> X509MemoryStore::GetOcspResponses()
{
    return m_ocspResponses;
}

void X509MemoryStore::CloseStore()
{
    X509Store::CloseStore();
    m_certificates.clear();
}

} // namespace QelCrypt2Lib

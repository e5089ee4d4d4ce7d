/*
 * Searches certificates and builds an OpenSSL store from whatever GetCertificates returns, so
 * these methods follow a derived store's contents. CRLs and OCSP responses are empty unless a
 * derived class overrides their getters.
 */
#include "crypt2/X509Store.h"

#include "crypt2/CryptException.h"

namespace QelCrypt2Lib {

X509Store::~X509Store()
{
    X509_STORE_free(m_pX509Store);
}

bool X509Store::FindBySubject(const X509Name& name, X509Certificate& out)
{
    if (!name.GetX509Name())
        return false;
    // The list is a temporary that lives as long as the loop, which is why a match is copied out.
    for (const X509Certificate& cert : GetCertificates()) {
        if (cert.GetSubjectName() == name) {
            out = X509Certificate(cert);
            return true;
        }
    }
    return false;
}

bool X509Store::FindIssuer(const X509Certificate& cert, X509Certificate& out)
{
    if (!cert.GetX509())
        return false;
    for (const X509Certificate& candidate : GetCertificates()) {
        // This compares names and extensions and verifies no signature. A self-signed certificate
        // in the store can be returned as its own issuer.
        if (candidate.GetX509() && X509_check_issued(candidate.GetX509(), cert.GetX509()) == X509_V_OK) {
            out = X509Certificate(candidate);
            return true;
        }
    }
    return false;
}

qelstd::QelVector<X509Crl> X509Store::GetCrls()
{
    return {};
}

qelstd::QelVector<QelOcsp2Lib::OcspResponse> X509Store::GetOcspResponses()
{
    return {};
}

X509_STORE* X509Store::BuildX509Store()
{
    // Only the OpenSSL store: a memory store's CloseStore would also drop
    // the certificates about to be added.
    X509Store::CloseStore();
    m_pX509Store = X509_STORE_new();
    if (!m_pX509Store)
        ThrowCryptException(101, L"m_pX509Store=NULL");
    for (const X509Certificate& cert : GetCertificates()) {
        if (!cert.GetX509())
            ThrowCryptException(101, L"cert.GetX509()=NULL");
        X509_STORE_add_cert(m_pX509Store, cert.GetX509());
    }
    // The pointer stays owned by this object and is valid until the next BuildX509Store,
    // CloseStore or destruction.
    return m_pX509Store;
}

void X509Store::CloseStore()
{
    X509_STORE_free(m_pX509Store);
    m_pX509Store = nullptr;
}

} // namespace QelCrypt2Lib

/*
 * Reads certificates from a named system store and turns each native context into the library's
 * X509Certificate through its encoded bytes. The open store handle is the state the methods share:
 * Open has to succeed first, and until then searches answer false or an empty list. Name and
 * issuer searches use the native subject filter, while the exact search walks the whole store
 * comparing encodings and can attach the private key found through the context's key-provider
 * record.
 */
#include "library/X509WinStore.h"

#include "library/ProviderKeyLoader.h"

#include <crypt2/CryptException.h>

#include <platform/CertStore.h>

#include <openssl/x509.h>

namespace QelCrypt2Lib {
namespace {

X509Certificate Imported(const qelwin::CertContext& context)
{
    const qelwin::CertBytes& der = context.Encoded();
    return X509Certificate(der.data(), static_cast<int>(der.size()));
}

} // namespace

X509WinStore::X509WinStore() = default;

X509WinStore::~X509WinStore()
{
    CloseNative();
}

bool X509WinStore::Open(const std::wstring& name, uint32_t flags)
{
    // The old store is let go first, so a failed Open leaves no store instead of the previous one.
    CloseNative();
    m_store = qelwin::CertStore::OpenSystem(name, flags);
    return m_store != nullptr;
}

void X509WinStore::CloseNative()
{
    m_store.reset();
}

void X509WinStore::CloseStore()
{
    X509Store::CloseStore();
    CloseNative();
}

bool X509WinStore::FindBySubject(const X509Name& name, X509Certificate& out)
{
    if (!m_store || name.GetX509Name() == nullptr)
        return false;
    const ByteArray raw = name.GetRawData();
    const std::optional<qelwin::CertContext> found =
        m_store->FindFirst(qelwin::CERT_FIND_SUBJECT_NAME, qelwin::CertBytes(raw.begin(), raw.end()));
    if (!found)
        return false;
    out = Imported(*found);
    return true;
}

bool X509WinStore::FindCertificate(X509Certificate& cert, bool loadKey)
{
    if (!m_store)
        return false;
    const ByteArray wanted = cert.Export();
    bool found = false;
    for (const qelwin::CertContext& context : m_store->Enumerate()) {
        const qelwin::CertBytes& der = context.Encoded();
        // Sizes are compared first because std::equal takes only the start of wanted and would
        // read past its end if der were longer.
        if (der.size() != wanted.size() || !std::equal(der.begin(), der.end(), wanted.begin()))
            continue;
        found = true;
        if (loadKey) {
            EVP_PKEY* key = nullptr;
            if (LoadPrivateKey(context, key))
                AttachPrivateKey(cert, key);
            break;
        }
    }
    return found;
}

bool X509WinStore::FindIssuer(const X509Certificate& cert, X509Certificate& out)
{
    if (!m_store || cert.GetX509() == nullptr)
        return false;
    const ByteArray issuer = cert.GetIssuerRawData();
    for (const qelwin::CertContext& context :
         m_store->Find(qelwin::CERT_FIND_SUBJECT_NAME, qelwin::CertBytes(issuer.begin(), issuer.end()))) {
        X509Certificate candidate = Imported(context);
        // Several CA certificates can carry the same subject name, for instance after a renewal
        // with a new key, so the name match only yields candidates. X509_check_issued also
        // compares the key identifiers and key usage where the certificates have them.
        if (candidate.GetX509() != nullptr && X509_check_issued(candidate.GetX509(), cert.GetX509()) == X509_V_OK) {
            out = candidate;
            return true;
        }
    }
    return false;
}

qelstd::QelVector<X509Certificate> X509WinStore::GetCertificates()
{
    qelstd::QelVector<X509Certificate> certificates;
    if (!m_store)
        return certificates;
    for (const qelwin::CertContext& context : m_store->Enumerate())
        certificates.push_back(Imported(context));
    return certificates;
}

bool X509WinStore::LoadPrivateKey(const qelwin::CertContext& cert, EVP_PKEY*& key)
{
    key = nullptr;
    const std::optional<qelwin::CertKeyProvInfo>& info = cert.KeyProvInfo();
    // Without a key-provider record there is no container name to look a key up by.
    if (!info)
        return false;
    key = LoadProviderKey(info->providerName, info->providerType, info->keySpec, info->containerName);
    return true;
}

} // namespace QelCrypt2Lib

/*
 * Keeps the outcome of a chain validation as a list of elements, each a certificate with an
 * optional CRL and OCSP response, together with the policy that governs the build. The policy is
 * either borrowed through the constructor or owned through AdoptPolicy, and the other methods read
 * it through m_policy in both cases. Most errors leave through Fail, which logs, empties OpenSSL's
 * queue and throws. The last three methods serve the build steps: they translate OpenSSL's
 * verification errors into this library's codes, and decide whether the policy's purpose applies
 * and which chain positions need revocation checks.
 */
#include "crypt2/X509Chain.h"

#include "X509ChainBuildContext.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptLogging.h"

#include <common/QelLog.h>
#include <platform/TextConv.h>

#include <openssl/err.h>

namespace QelCrypt2Lib {

X509Chain::X509Chain(X509ChainPolicy* policy) : m_logger(CryptLogDomain(), L"X509Chain")
{
    Reset(); // no policy attached yet: the caller's policy is left alone
    m_policy = policy;
}

// The build context is deliberately not copied: the destructor frees it, so two chains holding the
// same pointer would free it twice. A borrowed policy is copied as a pointer and has to outlive
// both chains.
X509Chain::X509Chain(const X509Chain& other)
    : m_policy(other.m_policy), m_ownedPolicy(other.m_ownedPolicy), m_ownedStore(other.m_ownedStore),
      m_elements(other.m_elements), m_validationTime(other.m_validationTime),
      m_innerException(other.m_innerException), m_logger(other.m_logger)
{
}

X509Chain::~X509Chain()
{
    if (m_pBuildCtx)
        BuildCleanupCtx();
}

// m_policy is taken from the member, because the argument is empty after the move.
void X509Chain::AdoptPolicy(std::unique_ptr<X509ChainPolicy> policy, std::unique_ptr<X509Store> store)
{
    m_ownedStore = std::move(store);
    m_ownedPolicy = std::move(policy);
    m_policy = m_ownedPolicy.get();
}

X509Chain* X509Chain::Clone() const
{
    return new X509Chain(*this);
}

void X509Chain::Reset()
{
    // This reaches the attached policy object itself, so with a borrowed policy its other users
    // are affected as well.
    if (m_policy)
        m_policy->Reset();
    m_elements.clear();
    m_validationTime = 0;
    m_innerException.Clear();
    // The context of a failed set-up stays owned until the next build or
    // the destructor frees it.
    if (m_pBuildCtx)
        BuildCleanupCtx();
}

// Callers go on to use the pointer they have just tested, so this must not return. A null `text`
// becomes an empty string.
void X509Chain::Fail(const char* line, int code, const wchar_t* text) const
{
    if (m_logger.IsErrorEnabled())
        m_logger.ErrorF(L"%s", line);
    ERR_clear_error();
    ThrowCryptException(code, text ? text : L"");
}

void X509Chain::RequirePolicy(const char* function) const
{
    if (!m_policy) {
        const std::string line = std::string(function) + ": m_policy is NULL";
        Fail(line.c_str(), 102, L"m_policy=NULL");
    }
}

// With three elements, index 2 is the last one accepted and 3 throws.
const X509ChainElement& X509Chain::GetElement(size_t index) const
{
    if (index >= m_elements.size())
        qelstd::detail::ThrowOutOfBounds();
    return m_elements[index];
}

// A null crl or response leaves that part of the element unset. The element is completed before it
// is appended, so a throw on the way leaves the list as it was.
void X509Chain::AddChainElement(X509* x509, X509_CRL* crl, const QelOcsp2Lib::OcspResponse* response)
{
    if (!x509)
        Fail("AddChainElement: pCert is NULL.", 102, L"pCert=NULL");
    X509ChainElement element(X509Certificate(x509, X509Duplicate));
    if (crl)
        element.SetCrl(X509Crl(crl, X509Share));
    if (response)
        element.SetOcspResponse(*response);
    m_elements.push_back(std::move(element));
}

// X509_cmp compares content and not addresses, so a separately parsed copy of a certificate finds
// its element. Null arguments keep what is already stored: one call with a CRL and a second with
// an OCSP response give one element holding both. An unknown certificate is appended.
void X509Chain::UpdateChainElement(X509* x509, X509_CRL* crl, const QelOcsp2Lib::OcspResponse* response)
{
    if (!x509)
        Fail("UpdateChainElement: pCert is NULL.", 102, L"pCert=NULL");
    for (X509ChainElement& element : m_elements) {
        if (element.GetCertificate().GetX509() && X509_cmp(element.GetCertificate().GetX509(), x509) == 0) {
            if (crl)
                element.SetCrl(X509Crl(crl, X509Share));
            if (response)
                element.SetOcspResponse(*response);
            return;
        }
    }
    AddChainElement(x509, crl, response);
}

qelstd::QelVector<X509Certificate> X509Chain::GetElementCertificates() const
{
    qelstd::QelVector<X509Certificate> out;
    for (const X509ChainElement& element : m_elements)
        out.push_back(X509Certificate(element.GetCertificate(), true));
    return out;
}

// Elements without a CRL are left out, so positions do not match those of the chain: if only the
// second of three elements has a CRL, the result has one entry, at index 0.
qelstd::QelVector<X509Crl> X509Chain::GetElementCrls() const
{
    qelstd::QelVector<X509Crl> out;
    for (const X509ChainElement& element : m_elements)
        if (element.GetCrl().GetX509Crl())
            out.push_back(X509Crl(element.GetCrl().GetX509Crl(), X509Share));
    return out;
}

// Skips elements without a response, so the index here is not a chain position either.
qelstd::QelVector<QelOcsp2Lib::OcspResponse> X509Chain::GetElementOcspResponses() const
{
    qelstd::QelVector<QelOcsp2Lib::OcspResponse> out;
    for (const X509ChainElement& element : m_elements)
        if (element.GetOcspResponse())
            out.push_back(*element.GetOcspResponse());
    return out;
}

// The caller owns the returned stack and the references in it, and releases both with
// sk_X509_pop_free, as BuildCleanupCtx does. An empty store gives null, which is not an error.
STACK_OF(X509) * X509Chain::GetCertificates(X509Store* store) const
{
    auto scope = QelLog::MakeFuncScope(__FILE__, __LINE__, "QelCrypt2Lib::X509Chain::GetCertificates",
                                       QelLog::LevelDebug);
    // Frees the partly filled stack before throwing; sk_X509_pop_free accepts null for the
    // failures that come before the stack exists.
    const auto fail = [](const char* line, int code, const wchar_t* text, STACK_OF(X509) * partial) {
        QelLog::LogError() << line;
        sk_X509_pop_free(partial, X509_free);
        ThrowCryptException(code, text);
    };
    if (!store)
        fail("GetCertificates: pStore is NULL", 102, L"pStore=NULL", nullptr);
    const qelstd::QelVector<X509Certificate> certs = store->GetCertificates();
    if (certs.empty()) {
        QelLog::LogWarning() << "GetCertificates: No certificates.";
        return nullptr;
    }
    STACK_OF(X509)* stack = sk_X509_new_null();
    if (!stack)
        fail("GetCertificates: pCerts is NULL", 101, L"pCerts=NULL", nullptr);
    for (const X509Certificate& cert : certs) {
        X509* x509 = cert.GetX509();
        if (!x509)
            fail("GetCertificates: certNext.GetX509() is NULL", 101, L"certNext.GetX509()=NULL", stack);
        // `certs` is gone after the return, so the stack needs a reference of its own.
        if (X509_up_ref(x509) != 1)
            fail("GetCertificates: X509_dup() failed.", 101, L"pCert=NULL", stack);
        if (!sk_X509_push(stack, x509)) {
            // This reference did not get into the stack, so freeing the stack would miss it.
            X509_free(x509);
            fail("GetCertificates: sk_X509_push() failed.", 101, L"sk_X509_push()", stack);
        }
    }
    return stack;
}

// Appends to `list` without clearing it, and leaves it unchanged when there is no policy or trust
// store.
void X509Chain::LoadCertificatesFromTrustStore(std::vector<QelOcsp2Lib::OcspCertificate>& list) const
{
    if (!m_policy || !m_policy->GetTrustStore())
        return;
    for (const X509Certificate& cert : m_policy->GetTrustStore()->GetCertificates()) {
        if (!cert.GetX509())
            Fail("LoadCertificatesFromTrustStore: px509 is null", 101, L"px509=NULL");
        list.emplace_back(cert.GetX509());
    }
}

// `text` is set even for X509_V_OK. Certificate and CRL problems keep separate codes: an expired
// certificate gives 118, as in CheckTimeValidityThrow, an expired CRL 504. Errors not listed
// become 117.
int X509Chain::MapVerifyError(int error, std::wstring& text)
{
    text = qelwin::Utf8ToWideLossy(X509_verify_cert_error_string(error));
    switch (error) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return 146;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
        return 147;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return 119;
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
        return 505;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return 118;
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
        return 504;
    case X509_V_ERR_OUT_OF_MEM:
        return 104;
    case X509_V_ERR_CERT_REVOKED:
        return 149;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE:
        return 145;
    case X509_V_ERR_CERT_UNTRUSTED:
        return 148;
    case X509_V_ERR_CERT_REJECTED:
        return 150;
    default:
        return 117;
    }
}

// On false the build steps pass -1 as purpose. The order of the usages matters, as the first
// decisive one ends the loop: any usage (2.5.29.37.0) drops the purpose, while e-mail protection
// keeps it for purpose 4, OpenSSL's S/MIME signing.
bool X509Chain::UsePolicyPurpose(const X509Certificate& cert) const
{
    if (!cert.GetX509())
        return false;
    bool documentSigning = false;
    const int purpose = m_policy ? m_policy->GetPurpose() : 0;
    for (const std::string& oid : cert.GetExtendedKeyUsage()) {
        if (oid == "2.5.29.37.0")
            return false;
        if (purpose == 4 && oid == "1.3.6.1.5.5.7.3.4")
            return true;
        if (oid == "1.3.6.1.4.1.311.10.3.12")
            documentSigning = true;
    }
    if (!documentSigning)
        return true;
    // For a document signing certificate the purpose is kept only if a key usage is present and
    // has neither signature bit. With a signature bit, or without the extension, it is dropped.
    return (X509_get_extension_flags(cert.GetX509()) & EXFLAG_KUSAGE) &&
           !(cert.GetKeyUsage() & (KuDigitalSignature | KuNonRepudiation));
}

// Index 0 is the verified certificate itself. For a leaf, a CA and a self-issued root, option 1
// selects index 0, option 2 selects 0 and 1, and higher options select all three.
bool X509Chain::IsCheckedPosition(int index, const X509Certificate& cert) const
{
    switch (m_policy ? m_policy->GetRevocationOption() : 0) {
    case 0:
        return false;
    case 1:
        return index == 0;
    case 2:
        return !cert.IsSelfIssued();
    default:
        return true;
    }
}

} // namespace QelCrypt2Lib

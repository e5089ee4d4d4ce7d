// Decoding, encoding and the parsed views of a CMS SignedData message.
#include "cms/SignedCms.h"

#include "SignerViews.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptKey.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509ChainPolicy.h"

#include <common/DottedOid.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace QelCrypt2Lib {

namespace {

// ParseCms() accepts this content type and the time-stamp one below; a message with another type
// is refused with 114.
const char kOidData[] = "1.2.840.113549.1.7.1";
const char kOidTstInfo[] = "1.2.840.113549.1.9.16.1.4";

// Frees the elements together with the stack. This fits CMS_get1_certs(), which hands out a
// reference to each certificate, and the copies collected by EnumSignerCertificates().
struct CertStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

// The same for the references that CMS_get1_crls() hands out.
struct CrlStackFree {
    void operator()(STACK_OF(X509_CRL) * stack) const { sk_X509_CRL_pop_free(stack, X509_CRL_free); }
};

} // namespace

SignedCms::SignedCms() : m_pLogger(new Logger(CryptLogDomain(), L"SignedCms")) {}

// The content can be set before Decode(), which keeps it for a detached message.
SignedCms::SignedCms(const ByteArray& content) : SignedCms()
{
    m_aContent = content;
}

// Also releases the replaced message in Decode(), where a temporary object holds it.
SignedCms::~SignedCms()
{
    Clear(true);
}

void SignedCms::Decode(const ByteArray& message)
{
    GetLogger().Debug(L"Decoding...");
    if (message.empty()) {
        GetLogger().Error(L"Decode: Bad parameter - msg is empty.");
        ThrowCryptException(102, L"SignedCms - Crypto message is empty.");
    }
    // The message held so far stays until the new one has been parsed
    // whole: a failed decode leaves the object as it was.
    const unsigned char* in = message.data();
    // Parsed into a local pointer, so that malformed input throws before a member has changed.
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(message.size()));
    if (!cms) {
        GetLogger().ErrorWithOpenSslErrors("Decode: d2i_CMS_ContentInfo() failed.");
        ThrowCryptException(114, L"");
    }
    // After the swap this object is blank and "previous" holds the old message. On success its
    // destructor frees the old message; on failure the second swap exchanges the two, and the same
    // destructor frees the rejected one. That is why cms is not freed by hand.
    SignedCms previous;
    SwapMessage(previous);
    // Copied, not moved: the swap after a failure must find the old content intact.
    m_aContent = previous.m_aContent; // detached content set beforehand
    m_pCms = cms;
    try {
        ParseCms(m_pCms);
    } catch (...) {
        SwapMessage(previous);
        throw;
    }
}

// ParseCms() writes straight into the members, so a new member that it fills has to be added here
// too, or a failed Decode() would leave the new value beside the old message.
void SignedCms::SwapMessage(SignedCms& other) noexcept
{
    // The signers keep this object as their owner: they come back to it.
    std::swap(m_pCms, other.m_pCms);
    std::swap(m_nVersion, other.m_nVersion);
    std::swap(m_bDetached, other.m_bDetached);
    m_aContent.swap(other.m_aContent);
    m_sContentType.swap(other.m_sContentType);
    m_vCertificates.swap(other.m_vCertificates);
    m_vCrls.swap(other.m_vCrls);
    m_vAttributeCertificates.swap(other.m_vAttributeCertificates);
    m_vOcspResponses.swap(other.m_vOcspResponses);
    m_pvSigners.swap(other.m_pvSigners);
}

void SignedCms::Decode(const void* message, int size)
{
    if (!message) {
        GetLogger().Error(L"Decode: pMsg is NULL");
        ThrowCryptException(102, L"pMsg=NULL");
    }
    // Tested while still signed: a size of -1 converted to size_t would become an enormous length.
    if (size <= 0) {
        GetLogger().Error(L"Decode: Invalid nSize");
        ThrowCryptException(102, L"nSize<=0");
    }
    Decode(ByteArray(static_cast<const unsigned char*>(message), static_cast<size_t>(size)));
}

// Without a message the result is an empty array, not an exception. The encoder is called twice,
// first with null to learn the length and then to write.
ByteArray SignedCms::Encode() const
{
    GetLogger().Debug(L"Encoding...");
    if (!m_pCms)
        return ByteArray();
    const int length = i2d_CMS_ContentInfo(m_pCms, nullptr);
    if (length <= 0) {
        GetLogger().ErrorWithOpenSslErrors("Encode: i2d_CMS_ContentInfo() failed.");
        ThrowCryptException(108, L"");
    }
    ByteArray out(static_cast<size_t>(length));
    // The encoder advances the pointer it is given past the last byte, so it gets a separate
    // variable.
    unsigned char* p = out.data();
    i2d_CMS_ContentInfo(m_pCms, &p);
    return out;
}

unsigned SignedCms::GetSignerCount() const
{
    return m_pvSigners ? static_cast<unsigned>(m_pvSigners->size()) : 0u;
}

// Gives null for an index out of range. The pointer leads into the signer list and is invalid
// after Clear() or a successful Decode().
SignedCms::SignerInfo* SignedCms::GetSigner(unsigned index)
{
    return index < GetSignerCount() ? &(*m_pvSigners)[index] : nullptr;
}

const SignedCms::SignerInfo* SignedCms::GetSigner(unsigned index) const
{
    return index < GetSignerCount() ? &(*m_pvSigners)[index] : nullptr;
}

// With clearContent false the content survives, while the parsed views and the message go.
void SignedCms::Clear(bool clearContent)
{
    // Signers go first, because they were built on CMS_SignerInfo pointers that belong to m_pCms
    // and are freed with it.
    m_pvSigners.reset();
    CMS_ContentInfo_free(m_pCms);
    m_pCms = nullptr;
    m_nVersion = 0;
    m_bDetached = false;
    if (clearContent)
        m_aContent.clear();
    m_sContentType.clear();
    m_vCertificates.clear();
    m_vCrls.clear();
    m_vOcspResponses.clear();
}

namespace {

// A CMS signer is named either by issuer and serial number or by a subject key identifier, and
// OpenSSL fills in just the form that is present. A certificate without a key identifier never
// matches the second form.
bool SignerIdMatches(CMS_SignerInfo* signer, X509* cert)
{
    ASN1_OCTET_STRING* keyId = nullptr;
    X509_NAME* issuer = nullptr;
    ASN1_INTEGER* serial = nullptr;
    if (!CMS_SignerInfo_get0_signer_id(signer, &keyId, &issuer, &serial))
        return false;
    if (issuer && serial)
        return X509_NAME_cmp(issuer, X509_get_issuer_name(cert)) == 0 &&
               ASN1_INTEGER_cmp(serial, X509_get0_serialNumber(cert)) == 0;
    if (keyId) {
        // Purpose -1 checks nothing in particular; it makes OpenSSL parse and cache the
        // extensions, among them the key identifier read next.
        X509_check_purpose(cert, -1, -1);
        const ASN1_OCTET_STRING* own = X509_get0_subject_key_id(cert);
        return own && ASN1_OCTET_STRING_cmp(keyId, own) == 0;
    }
    return false;
}

} // namespace

// Fills the members as it goes and may throw halfway, so it counts on Decode() to start from a
// blank object and to restore the old state. The pointers obtained with get0 calls belong to cms
// and must not be freed.
void SignedCms::ParseCms(CMS_ContentInfo* cms)
{
    GetLogger().Debug(L"Parsing...");
    if (!cms) {
        GetLogger().Error(L"ParseCms: Bad parameter - pCms is null");
        ThrowCryptException(102, L"SignedCms - pCms=NULL");
    }
    if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        GetLogger().Error(L"ParseCms: Unsupported message content type.");
        ThrowCryptException(114, L"");
    }
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
    if (!infos) {
        GetLogger().Error(L"ParseCms: pSignedData=NULL");
        ThrowCryptException(114, L"");
    }
    m_bDetached = CMS_is_detached(cms) == 1;
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    if (!content) {
        GetLogger().Error(L"ParseCms: pContentPos=NULL");
        ThrowCryptException(101, L"");
    }
    // Embedded content replaces whatever was set beforehand, even when it is zero bytes long. For
    // a detached message the pointer is null and m_aContent keeps the content supplied by the
    // caller.
    if (*content) {
        m_aContent.clear();
        // Zero-length content skips the copy, as its data pointer may be null.
        if (ASN1_STRING_length(*content) > 0)
            m_aContent.assign(ASN1_STRING_get0_data(*content),
                              ASN1_STRING_get0_data(*content) + ASN1_STRING_length(*content));
    } else if (!m_bDetached) {
        GetLogger().Error(L"ParseCms: *pContentPos=NULL");
        ThrowCryptException(114, L"");
    }
    const ASN1_OBJECT* contentType = CMS_get0_eContentType(cms);
    if (!contentType) {
        GetLogger().Error(L"ParseCms: pContentType=NULL");
        ThrowCryptException(109, L"");
    }
    m_sContentType = qelstd::DottedOid(contentType);
    if (m_sContentType.empty())
        ThrowCryptException(109, L"");
    if (m_sContentType != kOidData && m_sContentType != kOidTstInfo) {
        GetLogger().Error(L"ParseCms: Unsupported content type.");
        ThrowCryptException(114, L"");
    }
    CertStack certs(CMS_get1_certs(cms));
    // A null stack means that the message carries no certificates, which is not an error.
    if (certs) {
        m_vCertificates.clear();
        for (int i = 0; i < sk_X509_num(certs.get()); ++i)
            m_vCertificates.emplace_back(sk_X509_value(certs.get(), i), X509Duplicate);
    }
    std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree> crls(CMS_get1_crls(cms));
    if (crls) {
        m_vCrls.clear();
        for (int i = 0; i < sk_X509_CRL_num(crls.get()); ++i)
            m_vCrls.emplace_back(sk_X509_CRL_value(crls.get(), i), X509Duplicate);
    }

    ParseOtherChoices(cms);

    // Built aside and moved into the member last, so an exception in the loop frees the partial
    // list and m_pvSigners never shows it.
    std::unique_ptr<std::vector<SignerInfo>> signers(new std::vector<SignerInfo>());
    for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
        CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, i);
        if (!info)
            ThrowCryptException(101, L"");
        X509* cert = nullptr;
        CMS_SignerInfo_get0_algs(info, nullptr, &cert, nullptr, nullptr);
        // Runs when OpenSSL has no certificate tied to the signer yet, and stops at the first
        // embedded one that matches. The candidate stays owned by the stack and the message.
        for (int c = 0; !cert && certs && c < sk_X509_num(certs.get()); ++c) {
            X509* candidate = sk_X509_value(certs.get(), c);
            if (!candidate)
                ThrowCryptException(101, L"");
            if (SignerIdMatches(info, candidate))
                cert = candidate;
        }
        // A signer without an embedded certificate is kept, with a null certificate, so a message
        // that leaves its certificates out can still be decoded.
        signers->emplace_back(this, info, cert);
    }
    m_pvSigners = std::move(signers);
}

// An algorithm set on the signer wins; otherwise the hash named by the certificate's signature is
// used. Null means that neither source gave a digest, which AddSignerCms() turns into error 113.
const EVP_MD* SignedCms::SignerDigest(const SignerCms& signer)
{
    if (signer.GetHashAlgorithm() != 0)
        return CryptHash::GetEvpMd(signer.GetHashAlgorithm());
    if (signer.GetCertificate().IsEmpty())
        return nullptr;
    const std::string name = signer.GetCertificate().GetSignatureHashName();
    return name.empty() ? nullptr : EVP_get_digestbyname(name.c_str());
}

// Option 1 takes the signer's certificate, 2 the chain without its last element and 3 the whole
// chain; the signer's extra certificates follow whatever the option. Repeats are not removed here.
// The caller owns the returned stack and its elements.
STACK_OF(X509) * SignedCms::EnumSignerCertificates(const SignerCms& signer, bool withoutSigner) const
{
    const int option = signer.GetCertificateOption();
    const X509Certificate& cert = signer.GetCertificate();
    // With option 0 the signer's certificate is not used, so it may be missing.
    if (option != 0 && cert.IsEmpty()) {
        GetLogger().Error(L"EnumSignerCertificates: Signer certificate is null.");
        ThrowCryptException(105, L"");
    }
    CertStack stack(sk_X509_new_null());
    auto push = [&](X509* x509, const wchar_t* log, const wchar_t* description) {
        // The stack gets a copy of its own, which is what lets CertStack free every element. Until
        // the push has succeeded the copy belongs to this lambda, so it is freed on failure;
        // X509_free() accepts the null of a failed copy.
        X509* copy = x509 ? X509_dup(x509) : nullptr;
        if (!copy || !sk_X509_push(stack.get(), copy)) {
            X509_free(copy);
            GetLogger().Error(log);
            ThrowCryptException(101, description);
        }
    };
    if (option == 1 && !withoutSigner)
        push(cert.GetX509(), L"EnumSignerCertificates: X509_dup() failed - pSignerCert=NULL", L"pSignerCert==NULL");
    if (option == 2 || option == 3) {
        if (!signer.GetTrustStore()) {
            GetLogger().Error(L"EnumSignerCertificates: Trust store not set - signer.GetTrustStore()=NULL");
            ThrowCryptException(102, L"signer.GetTrustStore()==NULL");
        }
        // Default chain settings, revocation checked. The signer's settings
        // name no CRL or OCSP client to fetch with, so the revocation data
        // are the ones supplied in its CA store; a position without them
        // fails as unknown.
        X509ChainPolicy policy;
        policy.SetChainBuildMode(policy.GetChainBuildMode() & ~X509ChainPolicy::cptChainBuildFetch);
        policy.SetTrustStore(signer.GetTrustStore());
        if (signer.GetCaStore())
            policy.SetExtraStore(signer.GetCaStore());
        X509Chain chain(&policy);
        chain.Build(cert, 0);
        size_t end = chain.GetElementCount();
        // For a chain of signer, intermediate and root, option 2 lowers end from 3 to 2 and lists
        // elements 0 and 1, or just element 1 with withoutSigner. A self-signed signer alone in
        // its chain gives end = 0, so the chain adds nothing.
        if (option == 2 && end > 0)
            --end;
        for (size_t i = withoutSigner ? 1 : 0; i < end; ++i) {
            X509* x509 = chain.GetElement(i).GetCertificate().GetX509();
            if (!x509) {
                GetLogger().Error(L"EnumSignerCertificates: element.GetCertificate().GetX509()=NULL");
                ThrowCryptException(101, L"");
            }
            push(x509, L"EnumSignerCertificates: X509_dup() failed - pElementCert=NULL", L"pCert==NULL");
        }
    }
    for (const X509Certificate& extra : signer.GetCertificates()) {
        if (!extra.GetX509()) {
            GetLogger().Error(L"EnumSignerCertificates: cert.GetX509()=NULL");
            ThrowCryptException(102, L"signer.GetCertificates().GetX509()==NULL");
        }
        push(extra.GetX509(), L"EnumSignerCertificates: X509_dup() failed - pCert=NULL", L"pCert==NULL");
    }
    // Ownership passes to the caller. With option 0 and no extra certificates this is an empty
    // stack, not null.
    return stack.release();
}

// All checks come before CMS_add1_signer(), so a signer refused by them leaves the message
// unchanged. The returned pointer belongs to cms and must not be freed.
CMS_SignerInfo* SignedCms::AddSignerCms(CMS_ContentInfo* cms, const SignerCms& signer, unsigned flags)
{
    if (!cms) {
        GetLogger().Error(L"AddSignerCms: Bad parameter - pCms is null");
        ThrowCryptException(102, L"SignedCms - pCms=NULL");
    }
    const X509Certificate& cert = signer.GetCertificate();
    if (cert.IsEmpty()) {
        GetLogger().Error(L"AddSignerCms: Signer certificate is null.");
        ThrowCryptException(105, L"");
    }
    if (!cert.GetPrivateKey() || !cert.CheckPrivateKey()) {
        GetLogger().Error(L"AddSignerCms: Signer private key is not set.");
        ThrowCryptException(106, L"");
    }
    // Reports a bad certificate by exception; there is no return value to test here.
    cert.Verify(signer.GetVerifyOption(), 0, nullptr, nullptr, nullptr);
    const EVP_MD* md = SignerDigest(signer);
    if (!md) {
        GetLogger().Error(L"AddSignerCms: pDigest is null");
        ThrowCryptException(113, L"");
    }
    // The add1 call takes references of its own to certificate and key, so the SignerCms keeps
    // what it holds.
    CMS_SignerInfo* info = CMS_add1_signer(cms, cert.GetX509(), cert.GetPrivateKey()->GetEvpPkey(), md, flags);
    if (!info) {
        GetLogger().ErrorWithOpenSslErrors("AddSignerCms: CMS_add1_signer() failed.");
        ThrowCryptException(120, L"");
    }
    return info;
}

void SignedCms::AddSignerCertificates(CMS_ContentInfo* cms, const SignerCms& signer) const
{
    if (!cms) {
        GetLogger().Error(L"AddSignerCertificates: Bad parameter - pCms is null");
        ThrowCryptException(102, L"SignedCms - pCms=NULL");
    }
    CertStack list(EnumSignerCertificates(signer, false));
    if (!list) {
        GetLogger().Debug(L"AddSignerCertificates: No certificates added.");
        return;
    }
    for (int i = 0; i < sk_X509_num(list.get()); ++i) {
        X509* cert = sk_X509_value(list.get(), i);
        if (!cert) {
            GetLogger().Error(L"AddSignerCertificates: pSignerCert is null");
            ThrowCryptException(101, L"");
        }
        // Read again in each pass, so that a certificate added by an earlier pass counts as
        // present. If the chain and the extra certificates both list the same one, it goes in
        // once.
        CertStack present(CMS_get1_certs(cms));
        bool found = false;
        for (int c = 0; present && c < sk_X509_num(present.get()) && !found; ++c)
            found = X509_cmp(sk_X509_value(present.get(), c), cert) == 0;
        // The test comes first because some OpenSSL releases report a certificate that is already
        // present as an error.
        if (!found && !CMS_add1_cert(cms, cert)) {
            GetLogger().ErrorWithOpenSslErrors("AddSignerCertificates: CMS_add1_cert failed");
            ThrowCryptException(101, L"CMS_add1_cert");
        }
    }
}

// Searches the message itself, not m_vCertificates, so a certificate added a moment ago is found
// before that list is rebuilt. Without a message the answer is false, while an empty argument is
// an error.
bool SignedCms::FindCertificate(const X509Certificate& certificate) const
{
    if (!certificate.GetX509()) {
        GetLogger().Error(L"FindCertificate: Bad parameter - cert.GetX509() is null");
        ThrowCryptException(102, L"SignedCms - cert.GetX509()=NULL");
    }
    if (!m_pCms)
        return false;
    CertStack present(CMS_get1_certs(m_pCms));
    for (int i = 0; present && i < sk_X509_num(present.get()); ++i)
        if (X509_cmp(sk_X509_value(present.get(), i), certificate.GetX509()) == 0)
            return true;
    return false;
}

// Like FindCertificate(), this asks the message and not m_vCrls, answers false without a message
// and throws for an empty argument.
bool SignedCms::FindCrl(const X509Crl& crl) const
{
    if (!crl.GetX509Crl()) {
        GetLogger().Error(L"FindCrl: Bad parameter - crl.GetX509Crl() is null");
        ThrowCryptException(102, L"SignedCms - crl.GetX509Crl()=NULL");
    }
    if (!m_pCms)
        return false;
    std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree> present(CMS_get1_crls(m_pCms));
    // Equal encodings, not only the same issuer: a newer CRL of the same
    // issuer is added.
    for (int i = 0; present && i < sk_X509_CRL_num(present.get()); ++i)
        if (X509Crl(sk_X509_CRL_value(present.get(), i), X509Share).Equals(crl))
            return true;
    return false;
}

// Needs a decoded or created message, otherwise 115 is thrown. Certificates already present are
// skipped, and so are repeats within the argument, because FindCertificate() sees the ones just
// added.
void SignedCms::AddCertificates(const qelstd::QelVector<X509Certificate>& certificates)
{
    if (!m_pCms)
        ThrowCryptException(115, L"");
    bool added = false;
    for (const X509Certificate& cert : certificates) {
        if (FindCertificate(cert))
            continue;
        if (!CMS_add1_cert(m_pCms, cert.GetX509())) {
            GetLogger().ErrorWithOpenSslErrors("AddCertificates: CMS_add1_cert failed");
            ThrowCryptException(101, L"CMS_add1_cert");
        }
        added = true;
    }
    // The list is rebuilt from the message, not appended to, so it follows the order in which
    // OpenSSL keeps the certificates. References to its old elements become invalid. If nothing
    // was added, it stays untouched.
    if (added) {
        CertStack certs(CMS_get1_certs(m_pCms));
        m_vCertificates.clear();
        for (int i = 0; certs && i < sk_X509_num(certs.get()); ++i)
            m_vCertificates.emplace_back(sk_X509_value(certs.get(), i), X509Duplicate);
    }
}

// Follows the pattern of AddCertificates(): skip what is present, add the rest, then rebuild the
// view.
void SignedCms::AddCrls(const qelstd::QelVector<X509Crl>& crls)
{
    if (!m_pCms)
        ThrowCryptException(115, L"");
    bool added = false;
    for (const X509Crl& crl : crls) {
        if (FindCrl(crl))
            continue;
        if (!CMS_add1_crl(m_pCms, crl.GetX509Crl())) {
            GetLogger().ErrorWithOpenSslErrors("AddCrls: CMS_add1_crl failed");
            ThrowCryptException(101, L"CMS_add1_crl");
        }
        added = true;
    }
    // As with the certificates, m_vCrls is replaced as a whole, and just when the message has
    // changed.
    if (added) {
        std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree> present(CMS_get1_crls(m_pCms));
        m_vCrls.clear();
        for (int i = 0; present && i < sk_X509_CRL_num(present.get()); ++i)
            m_vCrls.emplace_back(sk_X509_CRL_value(present.get(), i), X509Duplicate);
    }
}

void SignedCms::AddOcspResponses(const std::vector<QelOcsp2Lib::OcspResponse>& responses)
{
    if (responses.empty())
        return;
    GetLogger().Error(L"AddOcspResponses: not yet implemented");
    ThrowCryptException(180, L"");
}

// The returned reference leads into m_pvSigners and lasts no longer than that list, so it must not
// be kept across Clear() or another Decode(). An absent or empty list gives 101; a signer that is
// not in the list gives 102.
SignedCms::SignerInfo& SignedCms::UpdateSignerCms(const SignerInfo& signer)
{
    if (!m_pvSigners || m_pvSigners->empty()) {
        GetLogger().Error(L"UpdateSignerCms: Signer is not present.");
        ThrowCryptException(101, L"SignedCms - m_pvSigners=NULL");
    }
    if (SignerInfo* target = AssignSignerView(m_pvSigners, signer))
        return *target;
    GetLogger().Error(L"UpdateSignerCms: Bad parameter - signer not found");
    ThrowCryptException(102, L"SignedCms - signer not found");
}

} // namespace QelCrypt2Lib

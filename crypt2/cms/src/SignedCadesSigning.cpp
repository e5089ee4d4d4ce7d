// The signing operations of a signed CAdES message: new signatures and
// co-signatures with the CAdES signed attributes, the size estimate and the
// completion of signers to a higher level.
#include "cms/SignedCades.h"

#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptKey.h"
#include "crypt2/SignaturePolicy.h"
#include "crypt2/SignerCms.h"

#include <openssl/objects.h>

#include <memory>
#include <vector>

namespace QelCrypt2Lib {

namespace {

// The signature time stamp of the CMS core's signing operations.
int CmsType(int cadesType)
{
    // Types 1 and 2 give 0, type 3 gives 2. The signing operations refuse 4 and above beforehand,
    // but EstimateSize does not, so an estimate for type 5 passes the core the same value as one
    // for type 3.
    return cadesType >= 3 ? 2 : 0;
}

void FreeAttributes(STACK_OF(X509_ATTRIBUTE) * attributes)
{
    // Frees the attributes together with the stack, so the stack must own everything pushed onto
    // it. PushCopy duplicates borrowed attributes for this reason.
    sk_X509_ATTRIBUTE_pop_free(attributes, X509_ATTRIBUTE_free);
}

using AttributeStack = std::unique_ptr<STACK_OF(X509_ATTRIBUTE), decltype(&FreeAttributes)>;

// A copy of `attribute` onto the stack; the copy failing is 101.
void PushCopy(const Logger& logger, STACK_OF(X509_ATTRIBUTE) * attributes, const X509_ATTRIBUTE* attribute,
              const wchar_t* failedCopy)
{
    X509_ATTRIBUTE* copy = X509_ATTRIBUTE_dup(attribute);
    // A push that fails leaves the copy with this function, which has to free it;
    // X509_ATTRIBUTE_free accepts null, so the failed duplication can share the branch.
    if (!copy || !sk_X509_ATTRIBUTE_push(attributes, copy)) {
        X509_ATTRIBUTE_free(copy);
        logger.Error(failedCopy);
        ThrowCryptException(101, L"");
    }
}

// A created attribute onto the stack (taken over); none is 108.
void PushCreated(const Logger& logger, STACK_OF(X509_ATTRIBUTE) * attributes, X509_ATTRIBUTE* attribute,
                 const wchar_t* notCreated)
{
    if (!attribute) {
        logger.Error(notCreated);
        ThrowCryptException(108, L"");
    }
    // Ownership passes to this function at the call, so the attribute is freed here when the stack
    // does not take it. The caller has nothing to clean up in either case.
    if (!sk_X509_ATTRIBUTE_push(attributes, attribute)) {
        X509_ATTRIBUTE_free(attribute);
        ThrowCryptException(104, L"");
    }
}

} // namespace

// Called first by each signing operation, so a type of 4 or more throws 180 before the message is
// touched. Those levels are reached by signing with a lower type and then calling Upgrade.
void SignedCades::RequireImplemented(const wchar_t* operation, int type) const
{
    if (type < 4)
        return;
    if (m_pCadesLogger->IsErrorEnabled())
        m_pCadesLogger->ErrorF(L"%ls: Type %ld is not yet implemented.", operation, static_cast<long>(type));
    ThrowCryptException(180, L"");
}

// Carries the CAdES signer and type past the CMS core, whose signing calls know nothing of them.
// While `operation` runs, AddSignerCms finds them in m_pPending.
template <typename Operation> void SignedCades::WithPending(const SignerCades& signer, int type, Operation operation)
{
    const Pending pending{&signer, type};
    // The member points at a local of this function, so it must be reset on both ways out. Left
    // set, it would dangle and a later AddSignerCms would read it.
    m_pPending = &pending;
    try {
        operation();
    } catch (...) {
        m_pPending = nullptr;
        throw;
    }
    m_pPending = nullptr;
}

// The point where the core's signing turns into CAdES signing. The addresses are compared, so only
// the very signer object handed to WithPending gets the CAdES attributes; another signer, even one
// with equal content, takes the plain CMS path.
CMS_SignerInfo* SignedCades::AddSignerCms(CMS_ContentInfo* cms, const SignerCms& signer, unsigned flags)
{
    if (m_pPending && m_pPending->signer == &signer)
        return SignedCades::AddSignerCades(cms, *m_pPending->signer, m_pPending->type, flags);
    return SignedCms::AddSignerCms(cms, signer, flags);
}

CMS_SignerInfo* SignedCades::AddSignerCades(CMS_ContentInfo* cms, const SignerCades& signer, int type,
                                            unsigned flags)
{
    return AddCadesSigner(*m_pCadesLogger, L"SignedCades - pCms=NULL", cms, signer, type, flags, false);
}

// Adds the signer through the base class by qualified name; an unqualified call would come back to
// the override above while a signer is pending and recurse. `policyAlways` demands a policy and
// writes it for any type. Without it, type 2 demands one, type 1 ignores one, and type 3 writes
// one if the signer has it.
CMS_SignerInfo* SignedCades::AddCadesSigner(const Logger& logger, const wchar_t* nullCmsText, CMS_ContentInfo* cms,
                                            const SignerCades& signer, int type, unsigned flags, bool policyAlways)
{
    if (!cms) {
        logger.Error(L"AddSignerCades: Bad parameter - pCms is null");
        ThrowCryptException(102, nullCmsText);
    }
    const X509Certificate& cert = signer.GetCertificate();
    if (cert.IsEmpty()) {
        logger.Error(L"AddSignerCades: Signer certificate is null.");
        ThrowCryptException(105, L"");
    }
    // These tests, and the policy test after them, come before the signer is added, so a failure
    // here leaves the CMS structure unchanged.
    if (!cert.GetPrivateKey() || !cert.CheckPrivateKey()) {
        logger.Error(L"AddSignerCades: Signer private key is not set.");
        ThrowCryptException(106, L"");
    }
    if ((policyAlways || type == 2) && !signer.GetSignaturePolicy()) {
        logger.Error(L"AddSignerCades: Signer signature policy is null.");
        ThrowCryptException(153, L"");
    }
    // The certificate check, the digest and the new signer of the CMS core.
    CMS_SignerInfo* info = SignedCms::AddSignerCms(cms, signer, flags);
    // The signing certificate attribute hashes the certificate with the digest the signer itself
    // uses, so both follow from one choice.
    const int hashType = CryptHash::GetHashTypeByNid(EVP_MD_get_type(SignerDigest(signer)));
    const SigningCertificateAttribute signingCertificate(cert, hashType);
    if (!signingCertificate.GetAttribute()) {
        logger.Error(L"AddSignerCades: Cannot create signing certificate attribute - GetX509Attr()=NULL");
        ThrowCryptException(108, L"");
    }
    // The add1 call stores a copy, so the local attribute object may free its own at the end of
    // scope. Signed attributes must be in place before the signature is computed over them, which
    // is why they are added to the new signer here and not after signing.
    if (!CMS_signed_add1_attr(info, signingCertificate.GetAttribute())) {
        logger.ErrorWithOpenSslErrors(
            "AddSignerCades: Cannot add signing certificate attribute - CMS_signed_add1_attr() failed.");
        ThrowCryptException(108, L"");
    }
    // EstimateSize repeats this condition for the case without `policyAlways`. The two have to
    // change together, or the estimate leaves out an attribute that is written.
    if ((policyAlways || type != 1) && signer.GetSignaturePolicy()) {
        const SignaturePolicyAttribute policy(*signer.GetSignaturePolicy());
        if (!policy.GetAttribute()) {
            logger.Error(L"AddSignerCades: Cannot create signature policy attribute - GetX509Attr()=NULL");
            ThrowCryptException(108, L"");
        }
        if (!CMS_signed_add1_attr(info, policy.GetAttribute())) {
            logger.ErrorWithOpenSslErrors(
                "AddSignerCades: Cannot add signature policy attribute - CMS_signed_add1_attr() failed.");
            ThrowCryptException(108, L"");
        }
    }
    // An empty MIME type means that no attribute is wanted; it is not an error.
    if (!signer.GetMimeType().empty()) {
        const MimeTypeAttribute mimeType(signer.GetMimeType().c_str());
        if (!mimeType.GetAttribute()) {
            logger.Error(L"AddSignerCades: Cannot create mime type attribute - GetX509Attr()=NULL");
            ThrowCryptException(108, L"");
        }
        if (!CMS_signed_add1_attr(info, mimeType.GetAttribute())) {
            logger.ErrorWithOpenSslErrors(
                "AddSignerCades: Cannot add mime type attribute - CMS_signed_add1_attr() failed.");
            ThrowCryptException(108, L"");
        }
    }
    return info;
}

void SignedCades::Sign(const SignerCades& signer, int type, bool detached)
{
    RequireImplemented(L"Sign", type);
    // The CMS core builds the new message aside and takes it only when
    // signed (and time-stamped): a failure leaves this one as it was.
    WithPending(signer, type, [&] { SignedCms::Sign(signer, CmsType(type), detached); });
    if (GetSignerCount() == 0) {
        m_pCadesLogger->Error(L"Sign: Signer is not present.");
        ThrowCryptException(138, L"SignedCades - no signer");
    }
}

// Runs like Sign, but the caller supplies the digest. It too goes through WithPending, so a signer
// added by the core during the call gets the same CAdES attributes.
void SignedCades::SignDigest(const SignerCades& signer, int type, const ByteArray& hash)
{
    RequireImplemented(L"SignDigest", type);
    WithPending(signer, type, [&] { SignedCms::SignDigest(signer, CmsType(type), hash); });
    if (GetSignerCount() == 0) {
        m_pCadesLogger->Error(L"SignDigest: Signer is not present.");
        ThrowCryptException(138, L"SignedCades - no signer");
    }
}

// The signer is pending only for the length of the core call, so signers already in the message
// are not taken for the new one.
void SignedCades::CoSign(const SignerCades& signer, int type)
{
    RequireImplemented(L"CoSign", type);
    WithPending(signer, type, [&] { SignedCms::CoSign(signer, CmsType(type)); });
    if (GetSignerCount() == 0) {
        m_pCadesLogger->Error(L"CoSign: Signer is not present.");
        ThrowCryptException(138, L"SignedCades - no signer");
    }
}

// Builds the attributes a signature would carry on a temporary stack and lets the core work out
// the size; nothing is signed and the message gains no signer. The certificate, key and policy
// preconditions match those of AddCadesSigner, so a signer that would fail there fails here with
// the same code.
int SignedCades::EstimateSize(const SignerCades& signer, int type, bool detached)
{
    const X509Certificate& cert = signer.GetCertificate();
    if (cert.IsEmpty()) {
        m_pCadesLogger->Error(L"EstimateSize: Signer certificate is null.");
        ThrowCryptException(105, L"");
    }
    if (!cert.GetPrivateKey() || !cert.CheckPrivateKey()) {
        m_pCadesLogger->Error(L"EstimateSize: Signer private key is not set.");
        ThrowCryptException(106, L"");
    }
    if (type == 2 && !signer.GetSignaturePolicy()) {
        m_pCadesLogger->Error(L"EstimateSize: Signer signature policy is null.");
        ThrowCryptException(153, L"");
    }
    // The null test must precede the calls below that read the digest's type and size.
    const EVP_MD* md = SignerDigest(signer);
    if (!md) {
        m_pCadesLogger->Error(L"EstimateSize: pDigest is null");
        ThrowCryptException(113, L"");
    }
    // Every signed attribute AddSignerCades gives the signature. The CMS
    // core counts its own attributes (and its 4000 bytes for a time
    // stamp); without them (attribute properties 0) it counts only these,
    // so the messageDigest and contentType that any signed attributes bring
    // with them are added here.
    AttributeStack attributes(sk_X509_ATTRIBUTE_new_null(), FreeAttributes);
    if (!attributes)
        ThrowCryptException(104, L"");
    const Logger& logger = *m_pCadesLogger;
    const SigningCertificateAttribute signingCertificate(cert, CryptHash::GetHashTypeByNid(EVP_MD_get_type(md)));
    if (!signingCertificate.GetAttribute()) {
        logger.Error(L"EstimateSize: Signing certificate attribute - GetX509Attr()=NULL");
        ThrowCryptException(108, L"");
    }
    // The attribute belongs to the local object, while the stack frees its contents, so it goes in
    // as a copy.
    PushCopy(logger, attributes.get(), signingCertificate.GetAttribute(),
             L"EstimateSize: X509_ATTRIBUTE_dup() failed - pCertAttr=NULL");
    if (type != 1 && signer.GetSignaturePolicy()) {
        const SignaturePolicyAttribute policy(*signer.GetSignaturePolicy());
        if (!policy.GetAttribute()) {
            logger.Error(L"EstimateSize: Signature policy attribute - GetX509Attr()=NULL");
            ThrowCryptException(108, L"");
        }
        PushCopy(logger, attributes.get(), policy.GetAttribute(),
                 L"EstimateSize: X509_ATTRIBUTE_dup() failed - pPolicyAttr=NULL");
    }
    if (!signer.GetMimeType().empty()) {
        const MimeTypeAttribute mimeType(signer.GetMimeType().c_str());
        if (!mimeType.GetAttribute()) {
            logger.Error(L"EstimateSize: Mime type attribute - GetX509Attr()=NULL");
            ThrowCryptException(108, L"");
        }
        PushCopy(logger, attributes.get(), mimeType.GetAttribute(),
                 L"EstimateSize: X509_ATTRIBUTE_dup() failed - pMimeTypeAttr=NULL");
    }
    if (signer.GetAttributeProperties() == 0) {
        // The digest is not known yet, but only its length affects the size. Zeros of the right
        // length stand in: 32 bytes for SHA-256, 64 for SHA-512.
        const std::vector<unsigned char> zeros(static_cast<size_t>(EVP_MD_get_size(md)), 0);
        PushCreated(logger, attributes.get(),
                    X509_ATTRIBUTE_create_by_NID(nullptr, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, zeros.data(),
                                                 static_cast<int>(zeros.size())),
                    L"EstimateSize: Message digest attribute - X509_ATTRIBUTE_create_by_NID()=NULL");
        // X509_ATTRIBUTE_create takes the object over without copying. That works here because
        // OBJ_nid2obj returns an entry of OpenSSL's static table, which freeing the attribute
        // leaves alone.
        PushCreated(logger, attributes.get(),
                    X509_ATTRIBUTE_create(NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)),
                    L"EstimateSize: Content type attribute - X509_ATTRIBUTE_create()=NULL");
    }
    // The stack is only lent to the core for the calculation; the smart pointer frees it and its
    // attributes on return.
    return SignedCms::EstimateSize(signer, CmsType(type), detached, attributes.get());
}

// Completes every signer of the message to the requested level, or changes none of them. Type 6
// stays 6, while 7 or 9 is treated as 5 and so gets no archive time stamp. Values below 3 add
// nothing, although each signer is still checked for its signing certificate attribute when the
// type is 1 or 2.
void SignedCades::Upgrade(int type, QelTsp2Lib::TspClient* tspClient, X509ChainPolicy* chainPolicy)
{
    if (m_pCadesLogger->IsInfoEnabled())
        m_pCadesLogger->InfoF(L"Upgrade(Type:%ld)", static_cast<long>(type));
    if (!GetCms()) {
        m_pCadesLogger->Error(L"Upgrade: CMS not present - m_pCms is null");
        ThrowCryptException(115, L"");
    }
    // The CAdES signers of this class: a derived message that keeps a
    // list of its own has none to upgrade.
    if (!m_pvCadesSigners || m_pvCadesSigners->empty()) {
        m_pCadesLogger->Error(L"Upgrade: Signer is not present.");
        ThrowCryptException(138, L"");
    }
    // Above 6 means values without an archive time stamp.
    if (type > 6)
        type = 5;
    // Every signer is completed in a copy; the message takes the copy
    // only when all signers are done.
    SignedCades work(GetContent());
    // Encoding and decoding give the copy a CMS structure of its own, so attributes added to it do
    // not appear here. If the second of three signers throws, the copy is dropped with the first
    // one's changes.
    work.Decode(Encode());
    work.UpgradeSigners(type, tspClient, chainPolicy);
    // Decoding the finished bytes replaces the message and its signers, so references or pointers
    // to signers taken before the call must be fetched again.
    Decode(work.Encode());
}

// Handles the signers in list order and stops at the first exception. Certificates and revocation
// data that one signer adds to the message are visible to those after it.
void SignedCades::UpgradeSigners(int type, QelTsp2Lib::TspClient* tspClient, X509ChainPolicy* chainPolicy)
{
    for (SignerInfo& signer : *m_pvCadesSigners)
        signer.UpgradeCades(type, tspClient, chainPolicy);
}

} // namespace QelCrypt2Lib

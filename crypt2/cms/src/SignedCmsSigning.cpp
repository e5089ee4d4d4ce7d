// The signing operations of a signed message: a new signature over the held
// content or over a caller's digest, a co-signature, and the size estimate.
#include "cms/SignedCms.h"

#include "SignerFinalize.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptKey.h"

#include <common/QelSignSize.h>
#include <platform/LastError.h>

#include <openssl/err.h>

#include <climits>

namespace QelCrypt2Lib {

namespace {

// Builds signatures with OpenSSL's partial CMS mode: the message and its signer are created first,
// and FinalizeDigestSigner then completes the signer from a digest computed here or supplied by
// the caller. Sign, SignDigest and CoSign all work on a separate CMS_ContentInfo, add a time stamp
// if asked, and only then replace m_pCms and parse it again. An exception before that point
// therefore leaves the held message in place. CoSign first makes sure that the held content is
// what the existing signers signed. EstimateSize signs nothing into the message and returns a byte
// count.
const unsigned kBaseFlags = CMS_NOSMIMECAP | CMS_BINARY;

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

struct CertStackFree {
    // Frees the certificates as well as the stack, so the stack must hold its own reference to
    // each one.
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

// Turns the signer's options into CMS flags. CMS_BINARY in the base flags keeps OpenSSL from
// rewriting line ends as for MIME text, which would change the signed bytes. An attribute setting
// of 0 gives a signature directly over the content, with no signed attributes.
unsigned SignerFlags(const SignerCms& signer, bool detached)
{
    unsigned flags = kBaseFlags;
    if (signer.GetCertificateOption() == 0)
        flags |= CMS_NOCERTS;
    if (signer.GetAttributeProperties() == 0)
        flags |= CMS_NOATTR;
    if (detached)
        flags |= CMS_DETACHED;
    return flags;
}

ByteArray DigestOf(const EVP_MD* md, const ByteArray& content)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!EVP_Digest(content.data(), content.size(), digest, &length, md, nullptr))
        ThrowCryptException(101, L"");
    // The buffer has room for the largest digest; length cuts it to the real size, such as 32
    // bytes for SHA-256.
    return ByteArray(digest, length);
}

// Puts the content octets into a new attached message.
void EmbedContent(CMS_ContentInfo* cms, const ByteArray& content)
{
    ASN1_OCTET_STRING** slot = CMS_get0_content(cms);
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    // The new octets are complete before the old ones are freed, so a failure leaves the message
    // as it was. The cast to int relies on the caller having checked the size, as Sign does with
    // RequireIntSize.
    if (!slot || !octets || !ASN1_OCTET_STRING_set(octets, content.data(), static_cast<int>(content.size()))) {
        ASN1_OCTET_STRING_free(octets);
        ThrowCryptException(104, L"");
    }
    ASN1_OCTET_STRING_free(*slot);
    *slot = octets;
}

// Whether `content` is what `info` signed by its messageDigest attribute:
// the content's digest with the signer's algorithm.
bool ContentMatchesDigestAttribute(CMS_SignerInfo* info, const ASN1_OCTET_STRING* signedDigest,
                                   const ByteArray& content)
{
    X509_ALGOR* algorithm = nullptr;
    CMS_SignerInfo_get0_algs(info, nullptr, nullptr, &algorithm, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    // A digest OpenSSL does not provide counts as a mismatch, because the content cannot be
    // compared.
    const EVP_MD* md = oid ? EVP_get_digestbyobj(oid) : nullptr;
    if (!md)
        return false;
    const ByteArray digest = DigestOf(md, content);
    return digest == ByteArray(ASN1_STRING_get0_data(signedDigest),
                               ASN1_STRING_get0_data(signedDigest) + ASN1_STRING_length(signedDigest));
}

} // namespace

// True only if every signer covers m_aContent; a message without a signer list passes. Signers
// with attributes are checked by digest alone, and only those without attributes need their
// certificate and a signature check.
bool SignedCms::ContentMatchesSigners()
{
    if (!m_pvSigners)
        return true;
    for (SignerInfo& signer : *m_pvSigners) {
        CMS_SignerInfo* info = signer.GetCmsSigner();
        // Position -3 asks for an attribute that occurs once and has one value. A repeated
        // messageDigest therefore gives null and is refused by the attribute count test below.
        const ASN1_OCTET_STRING* signedDigest = static_cast<const ASN1_OCTET_STRING*>(CMS_signed_get0_data_by_OBJ(
            info, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        if (signedDigest) {
            if (!ContentMatchesDigestAttribute(info, signedDigest, m_aContent))
                return false;
            continue;
        }
        if (CMS_signed_get_attr_count(info) > 0)
            return false; // signed attributes without a digest to compare
        // No signed attributes: the signature itself covers the content.
        if (signer.GetSignerCertificate().IsEmpty()) {
            GetLogger().Error(L"CoSign: Signer's certificate not found.");
            return false;
        }
        // Gives OpenSSL the certificate and its public key for this signer, which checking a
        // signature needs.
        CMS_SignerInfo_set1_signer_cert(info, signer.GetSignerCertificate().GetX509());
        try {
            signer.VerifyContent(info);
        } catch (const CryptException&) {
            return false;
        }
    }
    return true;
}

int SignedCms::RequireIntSize(const ByteArray& content, const wchar_t* log) const
{
    // Logged before the conversion, so the line is written even if OpenSslLength throws. A size of
    // exactly INT_MAX, 2147483647, is not logged; one byte more is.
    if (content.size() > static_cast<size_t>(INT_MAX))
        GetLogger().Error(log);
    return OpenSslLength(content.size(), L"SignedCms - content too large.");
}

// Maps the Windows error left by a key operation to this library's error number. A refused PIN,
// 0x8010002A, gives 130; a value of 0, meaning no error was recorded, falls to 125.
int SignedCms::SigningErrorCode(uint32_t lastKeyError)
{
    switch (lastKeyError) {
    case 0x80090008u: // NTE_BAD_ALGID
    case 0x80091002u: // CRYPT_E_UNKNOWN_ALGO
        return 113;
    case 0x80090010u: // NTE_PERM
    case 0x8010002Au: // SCARD_E_INVALID_CHV
        return 130;
    case 0x8010006Cu: // SCARD_W_CHV_BLOCKED
        return 129;
    case 0x8010006Eu: // SCARD_W_CANCELLED_BY_USER
        return 128;
    default:
        return 125;
    }
}

// Reads the last-error value, so callers set it to 0 just before signing; otherwise an old error
// from an unrelated call could choose the number.
void SignedCms::ThrowSigningError(const char* text) const
{
    GetLogger().ErrorWithOpenSslErrors(text);
    ThrowCryptException(SigningErrorCode(qelwin::GetLastError()), L"");
}

void SignedCms::LogSigner(const wchar_t* operation, const SignerCms& signer, const wchar_t* tail) const
{
    if (!GetLogger().IsInfoEnabled())
        return;
    const X509Certificate& cert = signer.GetCertificate();
    const std::wstring subject = cert.IsEmpty() ? std::wstring() : cert.GetSubjectString(kNamePrintFlags);
    const std::wstring issuer = cert.IsEmpty() ? std::wstring() : cert.GetIssuerString(kNamePrintFlags);
    const std::string serial = cert.IsEmpty() ? std::string() : cert.GetSerialNumberStringDec();
    // The serial number is decimal text, so widening it character by character is enough.
    const std::wstring wideSerial(serial.begin(), serial.end());
    GetLogger().InfoF(L"%ls(Signer:%ls CertSN:%ls CertIssuer:%ls%ls)", operation, subject.c_str(),
                      wideSerial.c_str(), issuer.c_str(), tail);
}

// Must run after the signer is finished: the SignerInfo constructor throws when there is no
// signature value, and the token is made over that value.
void SignedCms::TimeStampNewSigner(CMS_SignerInfo* info, int type, const SignerCms& signer)
{
    if (type != 2)
        return;
    // A temporary view is enough, since the token is added to the CMS_SignerInfo itself and stays
    // there when the view is gone.
    SignerInfo view(this, info, nullptr);
    view.AddTimeStamp(signer.GetTspClient());
}

void SignedCms::Sign(const SignerCms& signer, int type, bool detached)
{
    LogSigner(L"Sign", signer, detached ? L" Detached:true" : L" Detached:false");
    if (m_aContent.empty()) {
        GetLogger().Error(L"Sign: Signed content not set - m_aContent is empty");
        ThrowCryptException(121, L"");
    }
    RequireIntSize(m_aContent, L"Sign: Bad parameter - m_aContent is too large");
    const unsigned flags = SignerFlags(signer, detached);
    CertStack certs(EnumSignerCertificates(signer, true));
    // Without a certificate and key CMS_sign creates a message with no signer yet, and CMS_PARTIAL
    // keeps it open so that signer and content can still be added.
    CmsPtr cms(CMS_sign(nullptr, nullptr, certs.get(), nullptr, flags | CMS_PARTIAL));
    if (!cms) {
        GetLogger().ErrorWithOpenSslErrors("Sign: CMS_sign() failed.");
        ThrowCryptException(108, L"");
    }
    CMS_SignerInfo* info = AddSignerCms(cms.get(), signer, flags | CMS_PARTIAL);
    if (!detached)
        EmbedContent(cms.get(), m_aContent);
    const ByteArray digest = DigestOf(SignerDigest(signer), m_aContent);
    qelwin::SetLastError(0);
    // The flags go in without CMS_PARTIAL here, since this step completes the signature.
    if (!FinalizeDigestSigner(cms.get(), info, digest.data(), static_cast<int>(digest.size()),
                              signer.GetSigningTime(), flags))
        ThrowSigningError("Sign: FinalizeSigner() failed.");
    TimeStampNewSigner(info, type, signer);
    // From here on nothing can fall back to the old message, so signing and time stamping are done
    // first. release() hands ownership to m_pCms and keeps CmsPtr from freeing it.
    Clear(false);
    m_pCms = cms.release();
    ParseCms(m_pCms);
}

void SignedCms::SignDigest(const SignerCms& signer, int type, const ByteArray& hash)
{
    LogSigner(L"SignDigest", signer, L"");
    if (hash.empty()) {
        GetLogger().Error(L"SignDigest: Bad parameter - hash is empty");
        ThrowCryptException(102, L"SignedCms - hash is empty.");
    }
    const EVP_MD* md = SignerDigest(signer);
    if (!md) {
        GetLogger().Error(L"SignDigest: pDigest is null");
        ThrowCryptException(113, L"");
    }
    // A digest of the wrong length cannot come from the signer's algorithm: with SHA-256, 32 bytes
    // pass and a 20-byte SHA-1 value gives 136.
    if (static_cast<int>(hash.size()) != EVP_MD_get_size(md)) {
        GetLogger().Error(L"SignDigest: Bad hash size");
        ThrowCryptException(136, L"");
    }
    // Always detached, since only the digest is known and there is no content to embed.
    const unsigned flags = SignerFlags(signer, true);
    CertStack certs(EnumSignerCertificates(signer, true));
    CmsPtr cms(CMS_sign(nullptr, nullptr, certs.get(), nullptr, flags | CMS_PARTIAL));
    if (!cms) {
        GetLogger().ErrorWithOpenSslErrors("SignDigest: CMS_sign() failed.");
        ThrowCryptException(108, L"");
    }
    CMS_SignerInfo* info = AddSignerCms(cms.get(), signer, flags | CMS_PARTIAL);
    qelwin::SetLastError(0);
    if (!FinalizeDigestSigner(cms.get(), info, hash.data(), static_cast<int>(hash.size()), signer.GetSigningTime(),
                              flags))
        ThrowSigningError("SignDigest: FinalizeDigestSigner() failed.");
    TimeStampNewSigner(info, type, signer);
    Clear(false);
    m_pCms = cms.release();
    ParseCms(m_pCms);
}

void SignedCms::CoSign(const SignerCms& signer, int type)
{
    LogSigner(L"CoSign", signer, L"");
    if (!m_pCms) {
        GetLogger().Error(L"CoSign: CMS not present - m_pCms is null");
        ThrowCryptException(115, L"");
    }
    if (m_aContent.empty()) {
        GetLogger().Error(L"CoSign: Signed content not set - m_aContent is empty");
        ThrowCryptException(121, L"");
    }
    RequireIntSize(m_aContent, L"CoSign: Bad parameter - m_aContent is too large");
    // A co-signature over other content than the one signed so far would
    // pass no verifier: the held content must be the one every signer signed.
    if (!ContentMatchesSigners()) {
        // No key was used yet, so the cleared value makes the error number 125 and not one left
        // from an earlier call.
        qelwin::SetLastError(0);
        ThrowSigningError("CoSign: FinalizeSigner() failed.");
    }
    // The new signer goes into a copy; the held message changes only once
    // it is finished.
    const ByteArray encoded = Encode();
    // d2i moves this pointer forward, so encoded's own data pointer is not used for it.
    const unsigned char* in = encoded.data();
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(encoded.size())));
    if (!cms)
        ThrowCryptException(101, L"");
    AddSignerCertificates(cms.get(), signer);
    // The certificates were added on the line before, so CMS_NOCERTS is set whatever the signer's
    // certificate option says.
    unsigned flags = SignerFlags(signer, m_bDetached) | CMS_NOCERTS;
    if (!m_bDetached)
        flags &= ~static_cast<unsigned>(CMS_DETACHED);
    CMS_SignerInfo* info = AddSignerCms(cms.get(), signer, flags | CMS_PARTIAL);
    ASN1_OCTET_STRING** embedded = CMS_get0_content(cms.get());
    // Embedded content must equal the held content byte for byte, or the new signature would cover
    // something the message does not carry. A detached message has no octets here and skips the
    // test.
    if (embedded && *embedded &&
        ByteArray(ASN1_STRING_get0_data(*embedded), ASN1_STRING_get0_data(*embedded) + ASN1_STRING_length(*embedded)) !=
            m_aContent) {
        qelwin::SetLastError(0);
        ThrowSigningError("CoSign: FinalizeSigner() failed.");
    }
    const ByteArray digest = DigestOf(SignerDigest(signer), m_aContent);
    qelwin::SetLastError(0);
    if (!FinalizeDigestSigner(cms.get(), info, digest.data(), static_cast<int>(digest.size()),
                              signer.GetSigningTime(), flags))
        ThrowSigningError("CoSign: FinalizeSigner() failed.");
    TimeStampNewSigner(info, type, signer);
    Clear(false);
    m_pCms = cms.release();
    ParseCms(m_pCms);
    // Checked after the replacement, so when this throws the object already holds the new message.
    if (GetSignerCount() == 0) {
        GetLogger().Error(L"CoSign: Signer is not present.");
        ThrowCryptException(138, L"SignedCms - no signer");
    }
}

int SignedCms::EstimateSize(const SignerCms& signer, int type, bool detached)
{
    return EstimateSize(signer, type, detached, nullptr);
}

// Missing content, certificate, key or digest throws, but a failed estimate returns 0, so callers
// have to check for 0 as well.
int SignedCms::EstimateSize(const SignerCms& signer, int type, bool detached,
                            STACK_OF(X509_ATTRIBUTE) * signedAttributes)
{
    if (GetLogger().IsInfoEnabled()) {
        const X509Certificate& cert = signer.GetCertificate();
        const std::string serial = cert.IsEmpty() ? std::string() : cert.GetSerialNumberStringDec();
        const std::wstring wideSerial(serial.begin(), serial.end());
        const std::wstring issuer = cert.IsEmpty() ? std::wstring() : cert.GetIssuerString(kNamePrintFlags);
        GetLogger().InfoF(L"EstimateSize(CertSN:%ls CertIssuer:%ls Type:%ld Detached:%ls)", wideSerial.c_str(),
                          issuer.c_str(), static_cast<long>(type), detached ? L"true" : L"false");
    }
    if (!detached && m_aContent.empty()) {
        GetLogger().Error(L"EstimateSize: Signed content not set - m_aContent is empty");
        ThrowCryptException(121, L"");
    }
    const int length = RequireIntSize(m_aContent, L"EstimateSize: Bad parameter - m_aContent is too large");
    const X509Certificate& cert = signer.GetCertificate();
    if (cert.IsEmpty()) {
        GetLogger().Error(L"EstimateSize: Signer certificate is null.");
        ThrowCryptException(105, L"");
    }
    if (!cert.GetPrivateKey() || !cert.CheckPrivateKey()) {
        GetLogger().Error(L"EstimateSize: Signer private key is not set.");
        ThrowCryptException(106, L"");
    }
    const EVP_MD* md = SignerDigest(signer);
    if (!md) {
        GetLogger().Error(L"EstimateSize: pDigest is null");
        ThrowCryptException(113, L"");
    }
    CertStack certs(EnumSignerCertificates(signer, true));
    // A BIO over m_aContent reads the bytes in place without copying, so the content must not
    // change while it is in use. Detached estimates may have no content and get an empty memory
    // BIO instead.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        m_aContent.empty() ? BIO_new(BIO_s_mem())
                           : BIO_new_mem_buf(m_aContent.data(), length),
        BIO_free);
    if (!bio) {
        GetLogger().Error(L"EstimateSize: pBioContent=NULL");
        ThrowCryptException(104, L"");
    }
    const long size = QEL_PKCS7_GetSignSize(cert.GetX509(), cert.GetPrivateKey()->GetEvpPkey(), certs.get(),
                                            bio.get(), static_cast<int>(SignerFlags(signer, detached)), md,
                                            signedAttributes, nullptr, signer.GetSigningTime());
    // The 4000 bytes are a fixed allowance for a time stamp, not a measured size: an estimate of
    // 2500 becomes 6500 for type 2 and stays 2500 otherwise.
    if (size > 0)
        return static_cast<int>(size) + (type == 2 ? 4000 : 0);
    GetLogger().Error(L"EstimateSize: Failed to estimate signature size.");
    // Only a negative size also logs the OpenSSL errors; 0 gets the plain line alone.
    if (size < 0)
        GetLogger().ErrorWithOpenSslErrors("EstimateSize: QEL_PKCS7_GetSignSize() failed.");
    return 0;
}

} // namespace QelCrypt2Lib

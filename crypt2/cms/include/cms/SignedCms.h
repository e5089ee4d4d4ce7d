// One CMS SignedData message: decoding, encoding, the parsed views of its
// content, certificates, CRLs, OCSP responses and signers, and the signing
// operations (a new signature over content or over a caller's digest, and a
// co-signature).
#pragma once

#include "cms/TimeStampAttribute.h"
#include "cms/VerificationData.h"
#include "crypt2/CryptTypes.h"
#include "crypt2/SignerCms.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"
#include "ocsp/OcspResponse.h"

#include <common/Logger.h>

#include <openssl/cms.h>

namespace QelTsp2Lib {
class TspClient;
}

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QelCrypt2Lib {

class VerifierCades;
class X509ChainPolicy;

class SignedCms {
public:
    class SignerInfo;

    SignedCms();
    explicit SignedCms(const ByteArray& content);
    SignedCms(const SignedCms&) = delete;
    SignedCms& operator=(const SignedCms&) = delete;
    virtual ~SignedCms();

    virtual void Decode(const ByteArray& message);
    virtual void Decode(const void* message, int size);
    virtual ByteArray Encode() const;
    virtual unsigned GetSignerCount() const;
    virtual SignerInfo* GetSigner(unsigned index);
    virtual const SignerInfo* GetSigner(unsigned index) const;
    virtual void Clear(bool clearContent);
    virtual void ParseCms(CMS_ContentInfo* cms);
    virtual CMS_SignerInfo* AddSignerCms(CMS_ContentInfo* cms, const SignerCms& signer, unsigned flags);
    virtual SignerInfo& UpdateSignerCms(const SignerInfo& signer);

    // Signing: the held content, a digest of it, or one more signer of the
    // decoded message. Type 2 adds a signature time stamp to the new signer
    // through the signer's time-stamp client. A failure, of the time stamp
    // too, leaves the object as it was.
    void Sign(const SignerCms& signer, int type, bool detached);
    void SignDigest(const SignerCms& signer, int type, const ByteArray& hash);
    void CoSign(const SignerCms& signer, int type);
    // The expected DER size of a signature; 0 when it cannot be estimated.
    int EstimateSize(const SignerCms& signer, int type, bool detached);

    // Every signer in order (the first failure ends the loop); 115 without
    // a message, 138 without signers.
    void Verify(const VerifierCades& verifier, int type);
    void VerifySignerCertificate(const VerifierCades& verifier);

    // The certificates a new signature carries (copies; the caller frees).
    STACK_OF(X509) * EnumSignerCertificates(const SignerCms& signer, bool withoutSigner) const;
    void AddSignerCertificates(CMS_ContentInfo* cms, const SignerCms& signer) const;
    void AddCertificates(const qelstd::QelVector<X509Certificate>& certificates);
    void AddCrls(const qelstd::QelVector<X509Crl>& crls);
    void AddOcspResponses(const std::vector<QelOcsp2Lib::OcspResponse>& responses);
    bool FindCertificate(const X509Certificate& certificate) const;
    // Only a CRL equal by content counts as present.
    bool FindCrl(const X509Crl& crl) const;

    CMS_ContentInfo* GetCms() const { return m_pCms; }
    int GetVersion() const { return m_nVersion; }
    bool IsDetached() const { return m_bDetached; }
    const ByteArray& GetContent() const { return m_aContent; }
    const std::string& GetContentType() const { return m_sContentType; }
    const std::vector<X509Certificate>& GetCertificates() const { return m_vCertificates; }
    const std::vector<X509Crl>& GetCrls() const { return m_vCrls; }
    const std::vector<ByteArray>& GetAttributeCertificates() const { return m_vAttributeCertificates; }
    const std::vector<QelOcsp2Lib::OcspResponse>& GetOcspResponses() const { return m_vOcspResponses; }

    // The digest a signer signs with: its own setting, else the one of its
    // certificate's signature; null when there is none.
    static const EVP_MD* SignerDigest(const SignerCms& signer);
    // The code a failed signature maps to, from the thread's last key error.
    static int SigningErrorCode(uint32_t lastKeyError);

protected:
    const Logger& GetLogger() const { return *m_pLogger; }
    // The estimate with `signedAttributes` (may be null) counted beside the
    // signed attributes of the CMS core; with attribute properties 0 they
    // are the only ones counted.
    int EstimateSize(const SignerCms& signer, int type, bool detached, STACK_OF(X509_ATTRIBUTE) * signedAttributes);
    // The CMS signer views, whatever a derived message lists; null before
    // a message has been parsed.
    const std::vector<SignerInfo>* GetCmsSigners() const { return m_pvSigners.get(); }

private:
    // The SignedData version, OCSP responses and attribute certificates,
    // read from the DER.
    void ParseOtherChoices(CMS_ContentInfo* cms);
    // Exchanges the message and its parsed views (not the logger).
    void SwapMessage(SignedCms& other) noexcept;
    void LogSigner(const wchar_t* operation, const SignerCms& signer, const wchar_t* tail) const;
    [[noreturn]] void ThrowSigningError(const char* text) const;
    // Whether the held content is the one every signer signed: by its
    // messageDigest attribute, or without signed attributes by its signature
    // with its certificate from the message (none there: not signed).
    bool ContentMatchesSigners();
    // The length of `content` for OpenSSL; content whose length an int
    // cannot hold is refused (102) after the error log `log`.
    int RequireIntSize(const ByteArray& content, const wchar_t* log) const;
    // Type 2: a signature time stamp for a signer of a message not yet
    // held, so that a failure leaves the object as it was.
    void TimeStampNewSigner(CMS_SignerInfo* info, int type, const SignerCms& signer);

    CMS_ContentInfo* m_pCms = nullptr;
    int m_nVersion = 0;
    bool m_bDetached = false;
    ByteArray m_aContent;
    std::string m_sContentType;
    std::vector<X509Certificate> m_vCertificates;
    std::vector<X509Crl> m_vCrls;
    std::vector<ByteArray> m_vAttributeCertificates;
    std::vector<QelOcsp2Lib::OcspResponse> m_vOcspResponses;
    std::unique_ptr<Logger> m_pLogger;
    std::unique_ptr<std::vector<SignerInfo>> m_pvSigners;
};

class SignedCms::SignerInfo {
public:
    SignerInfo(SignedCms* owner, CMS_SignerInfo* signer, X509* certificate);
    SignerInfo(const SignerInfo& other);
    SignerInfo& operator=(const SignerInfo& other);
    virtual ~SignerInfo();

    virtual void ParseSignerInfo(CMS_SignerInfo* signer, X509* certificate);

    int GetSignedAttrCount(int nid) const;
    int GetUnsignedAttrCount(int nid) const;
    int GetSignedAttrCount(const char* oid) const;
    int GetUnsignedAttrCount(const char* oid) const;
    bool HasSignedAttribute(const char* oid) const;
    bool HasUnsignedAttribute(const char* oid) const;
    bool HasSignedAttributes() const;
    X509_ATTRIBUTE* GetContentTypeAttr() const;
    X509_ATTRIBUTE* GetSigningTimeAttr() const;
    std::string ParseContentType(const X509_ATTRIBUTE* attribute) const;
    CryptTime ParseSigningTime(const X509_ATTRIBUTE* attribute) const;
    std::string GetHashAlgorithmName() const;
    std::string GetHashAlgorithmOid() const;
    ByteArray ComputeSignatureHash(const CMS_SignerInfo* signer, int hashType) const;
    void AddUnsignedAttribute(const X509Attribute& attribute);
    // A signature time stamp over the signature value, embedded once the
    // token has passed the client's checks against its request. Without a
    // hash algorithm the client takes the signer's digest.
    void AddTimeStamp(QelTsp2Lib::TspClient* client);
    // Type 2: a signature time stamp unless the signer has one; every
    // positive type then updates the owner's view of this signer.
    void Upgrade(int type, QelTsp2Lib::TspClient* client);
    // The signer's certificate, else the last listed one that matches the
    // signer identifier; null when none does.
    X509* FindSignerCertificate(const CMS_SignerInfo* signer,
                                const qelstd::QelVector<X509Certificate>& certificates) const;

    // Verification. Type 2 (0: the signer's own level) verifies the
    // signature time stamps too. Every check runs; the first failure of
    // the signature, content type and time stamps wins over a failure of
    // the certificate, which is checked with option 1 or 2 whatever came
    // before. The result bits tell which checks passed: 0x1 signature, 0x2
    // certificate, 0x4 content type, 0x8 time stamps.
    void Verify(const VerifierCades& verifier, int type);
    void VerifySignerCertificate(const VerifierCades& verifier);
    virtual void VerifyCertificate(X509* certificate, int option, const CryptTime* time, X509ChainPolicy* policy);
    virtual void VerifyTimeStamp(const TimeStampAttribute& attribute, const ByteArray& message,
                                 const VerifierCades& verifier, const CryptTime* time);
    virtual void VerifySignatureTimeStamp(TimeStampVerificationData* data, const ByteArray& message,
                                          const VerifierCades& verifier);
    void VerifySignature(CMS_SignerInfo* signer);
    void VerifySignature(CMS_SignerInfo* signer, const unsigned char* digest, unsigned length);
    void VerifyContent(CMS_SignerInfo* signer);
    void VerifyContent(CMS_SignerInfo* signer, const unsigned char* digest, unsigned length);
    void VerifyContentType(const std::string& contentType);
    // Newest first; the first that verifies ends the walk unless a newer
    // one failed, whose failure is raised. Moves `time` to the generation
    // time of the one that verified.
    void VerifySignatureTimeStamps(const std::vector<TimeStampAttribute>& timeStamps, const VerifierCades& verifier,
                                   CryptTime* time);

    uint32_t GetResult() const { return m_nResult; }
    // Null before a verification.
    const VerificationData* GetVerificationData() const { return m_pVerificationData.get(); }
    const TimeStampVerificationData* GetTimeStampVerificationData() const
    {
        return m_pTimeStampVerificationData.get();
    }

    SignedCms* GetOwner() const { return m_pOwner; }
    CMS_SignerInfo* GetCmsSigner() const { return m_pSigner; }
    int GetVersion() const { return m_nVersion; }
    int GetLevel() const { return m_nLevel; }
    const std::string& GetContentType() const { return m_sContentType; }
    CryptTime GetSigningTime() const { return m_tSigningTime; }
    int GetHashAlgorithm() const { return m_nHashAlgorithm; }
    int GetSignatureAlgorithm() const { return m_nSignatureAlgorithm; }
    const ByteArray& GetSignature() const { return m_aSignature; }
    const X509Certificate& GetSignerCertificate() const { return m_SignerCertificate; }
    const std::vector<TimeStampAttribute>& GetTimeStamps() const { return m_vTimeStamps; }

protected:
    // The certificate that verifies the signer: its own, else one of the
    // verifier's, attached to the OpenSSL signer; 139 with `notFoundLine`
    // when there is none.
    X509* ResolveSignerCertificate(const VerifierCades& verifier, const wchar_t* notFoundLine);
    // A client without a hash algorithm takes the signer's digest, which
    // must be one of the time-stamp hashes (else 102 with `missingLine`).
    void DefaultClientHash(QelTsp2Lib::TspClient* client, const wchar_t* missingLine) const;
    // Signature time stamps from the newest: each that is not empty goes
    // into the time-stamp result and to `verifyOne`; the first that passes
    // ends the walk unless a newer one failed, whose failure (the last
    // recorded) is raised after all were tried.
    void WalkSignatureTimeStamps(
        const std::vector<TimeStampAttribute>& timeStamps,
        const std::function<void(TimeStampVerificationData&, const TimeStampAttribute&)>& verifyOne);
    void SetResultBits(uint32_t bits) { m_nResult |= bits; }
    void ClearResult() { m_nResult = 0; }
    void RenewVerificationData(bool withTimeStamps);
    VerificationData& GetOwnVerificationData();
    const Logger& GetSignerLogger() const { return *m_pLogger; }

private:
    [[noreturn]] void ThrowNoSigner(const char* function) const;
    void ParseTimeStamps();
    [[noreturn]] void FailVerify(const wchar_t* line, int code, const wchar_t* text = L"") const;

    SignedCms* m_pOwner = nullptr;
    CMS_SignerInfo* m_pSigner = nullptr;
    int m_nVersion = 0;
    uint32_t m_nResult = 0;
    int m_nLevel = 0;
    std::string m_sContentType;
    CryptTime m_tSigningTime = 0;
    int m_nHashAlgorithm = 0;
    int m_nSignatureAlgorithm = 0;
    ByteArray m_aSignature;
    X509Certificate m_SignerCertificate;
    std::vector<TimeStampAttribute> m_vTimeStamps;
    std::unique_ptr<Logger> m_pLogger;
    std::unique_ptr<VerificationData> m_pVerificationData;
    std::unique_ptr<TimeStampVerificationData> m_pTimeStampVerificationData;
};

} // namespace QelCrypt2Lib

// What the crypto library's verifiers need of a decoded CMS / CAdES signed
// message (its signer infos, their certificates and signature time stamps,
// and the verification that builds each signer's chain), and the signed
// CAdES message that implements these views.
#pragma once

#include "cms/CertificateRefsAttribute.h"
#include "cms/CertificateValuesAttribute.h"
#include "cms/ContentHintAttribute.h"
#include "cms/RevocationRefsAttribute.h"
#include "cms/RevocationValuesAttribute.h"
#include "cms/MimeTypeAttribute.h"
#include "cms/SignaturePolicyAttribute.h"
#include "cms/SignedCms.h"
#include "cms/SigningCertificateAttribute.h"
#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace QelCrypt2Lib {

class SignaturePolicy;
class TimeStampAttribute;
class ValidationDataStore;
class VerifierCades;
class X509Chain;
class X509ChainPolicy;
class X509MemoryStore;

class SignedCadesSignerInfo {
public:
    virtual ~SignedCadesSignerInfo() = default;
    virtual std::vector<const TimeStampAttribute*> GetSignatureTimeStamps() const = 0;
    // Empty when the signer's certificate was not found.
    virtual const X509Certificate& GetCertificate() const = 0;
    // The chain built for the signer's certificate; null when none.
    virtual const X509Chain* GetVerificationChain() const = 0;
};

// Decoding and the signer infos, common to both message forms.
class SignedCadesBase {
public:
    using SignerInfo = SignedCadesSignerInfo;
    virtual ~SignedCadesBase() = default;
    virtual void Decode(const unsigned char* data, size_t size) = 0;
    virtual size_t GetSignerInfoCount() const = 0;
    // Null past the end.
    virtual SignerInfo* GetSignerInfo(size_t index) = 0;
};

class SignerCades;

// A CMS signed message carrying CAdES signatures (levels, called Types: 1
// BES, 2 EPES, 3 T). Its signers are CAdES views; it encodes every
// signer's unsigned attributes in the order held.
class SignedCades : public SignedCms, public virtual SignedCadesBase {
public:
    class SignerInfo : public SignedCms::SignerInfo, public SignedCadesSignerInfo {
    public:
        SignerInfo(SignedCades* owner, CMS_SignerInfo* signer, X509* certificate);
        SignerInfo(const SignerInfo& other);
        SignerInfo& operator=(const SignerInfo& other);
        ~SignerInfo() override;

        // The CMS view, then the CAdES attributes and level; 114 without
        // signed attributes.
        void ParseSignerInfo(CMS_SignerInfo* signer, X509* certificate) override;
        // Type 3: a signature time stamp unless the signer has one (or an
        // archive time stamp, 102); 134/135 without or with two signing
        // certificates, 152 with an archive time stamp v1. The owner is
        // re-parsed by the caller.
        void UpgradeCades(int type, QelTsp2Lib::TspClient* tspClient, X509ChainPolicy* chainPolicy = nullptr);
        // The chain of the signer's certificate built with a copy of the
        // policy at `verifyTime` (null or 0: the earliest signature time
        // stamp's time, whose authority's certificate must stay valid 24
        // hours longer, 187; without one, now), written as complete
        // references and, unless `refsOnly`, as values; the message gets
        // the chain's certificates and CRLs. Existing references stay; 137
        // for values already present.
        virtual void AddValidationData(X509ChainPolicy* chainPolicy, const CryptTime* verifyTime, bool refsOnly);
        // The same for the authority inside each token, at its time; the
        // first failure ends the loop.
        virtual void AddValidationDataToTimeStamps(const std::vector<const TimeStampAttribute*>& timeStamps,
                                                   X509ChainPolicy* chainPolicy, bool refsOnly);

        // An archive time stamp v2 over ComputeArchiveV2Hash, embedded once
        // the token passed the client's checks; the level becomes 6. Without
        // a hash algorithm the client takes the signer's digest (102 when
        // that is no time-stamp hash).
        void AddArchiveTimeStampV2(QelTsp2Lib::TspClient* tspClient);
        // The archive time stamp v2 digest of this signer of `cms`: the
        // content is checked first; then encapContentInfo, the detached
        // content, certificates, CRLs, the signer's parts and its unsigned
        // attributes in their order. 121 for detached content missing, 108
        // without signed or unsigned attributes.
        ByteArray ComputeArchiveV2Hash(CMS_ContentInfo* cms, CMS_SignerInfo* signer, int hashAlg);

        X509_ATTRIBUTE* GetSigningCertAttr() const;
        X509_ATTRIBUTE* GetSignaturePolicyAttr() const;
        X509_ATTRIBUTE* GetMimeTypeAttr() const;
        X509_ATTRIBUTE* GetCertificateRefsAttr() const;
        X509_ATTRIBUTE* GetRevocationRefsAttr() const;
        X509_ATTRIBUTE* GetCertificateValuesAttr() const;
        X509_ATTRIBUTE* GetRevocationValuesAttr() const;
        // Reads every content-hints attribute into the list.
        void GetContentHintAttr();
        // Null without a policy identifier.
        const SignaturePolicyAttribute* GetSignaturePolicy() const
        {
            return m_bHasSignPolicy ? &m_SignaturePolicyAttr : nullptr;
        }
        const SigningCertificateAttribute& GetSigningCertificate() const { return m_SigningCertificateAttr; }
        const MimeTypeAttribute& GetMimeType() const { return m_MimeTypeAttr; }
        // One entry per content-hints attribute, in attribute order.
        const std::vector<ContentHintAttribute>& GetContentHints() const { return m_vContentHints; }
        const CertificateRefsAttribute& GetCertificateRefs() const { return m_CertificateRefsAttr; }
        const RevocationRefsAttribute& GetRevocationRefs() const { return m_RevocationRefsAttr; }
        const CertificateValuesAttribute& GetCertificateValues() const { return m_CertificateValuesAttr; }
        const RevocationValuesAttribute& GetRevocationValues() const { return m_RevocationValuesAttr; }
        const std::vector<TimeStampAttribute>& GetArchiveV2TimeStamps() const { return m_vArchiveV2TimeStamps; }
        int GetCadesLevel() const { return m_nCadesLevel; }
        const std::vector<int32_t>& GetProfiles() const { return m_vProfiles; }
        SignedCades* GetCades() const { return m_pCades; }

        // Digests the owner's content by the signer's algorithm and
        // verifies that digest; 121 for a detached message without content.
        void Verify(const VerifierCades& verifier, int type);
        // The CMS checks in CAdES order with the signing certificate (bit
        // 0x10) after the content type; Types above 2 (0: the signer's own
        // level) verify the signature time stamps. The certificate is
        // checked with option 1 or 2 also after a failure, which wins.
        void VerifyDigest(const VerifierCades& verifier, const ByteArray& hash, int type);
        // The policy the signer's policy identifier names: the verifier's
        // explicit one, else its provider's answer (154 without identifier,
        // 153 without policy, 176 when the OIDs differ). Its trust,
        // revocation and time-stamp conditions go into `chainPolicy`, a
        // trust point into `trustStore`. Not owned by the view.
        const SignaturePolicy* LoadSignaturePolicy(const VerifierCades& verifier, X509ChainPolicy* chainPolicy,
                                                   X509MemoryStore* trustStore);
        // The first ESSCertID of the attribute against the certificate: 134
        // without a value, 144 when issuer, serial or hash differ.
        void VerifySigningCert(const SigningCertificateAttribute& attribute, X509* signerCertificate) const;

        std::vector<const TimeStampAttribute*> GetSignatureTimeStamps() const override;
        const X509Certificate& GetCertificate() const override { return GetSignerCertificate(); }
        // The chain of the last verification; null before one.
        const X509Chain* GetVerificationChain() const override;

    protected:
        // The owner's content digested by the signer's algorithm: 138
        // without a CMS signer, 121 for a detached message without content.
        ByteArray DigestContent() const;
        // The signature value over `hash`, the content type and the signing
        // certificate (bits 0x1, 0x4, 0x10), then, when the verifier asks
        // for it and the message is no time-stamp token, the signature
        // policy loaded with its conditions applied to `policy`.
        void VerifySignedParts(const VerifierCades& verifier, const ByteArray& hash, X509* certificate,
                               bool timeStampToken, X509ChainPolicy* policy, X509MemoryStore* policyTrust);
        // The loaded policy's checks after the chain was built: format,
        // signing period at `time`, signer and verifier rules, algorithms
        // of the verification chain and commitment rules.
        void VerifySignaturePolicy(const VerifierCades& verifier, CryptTime time) const;
        const SignaturePolicy* GetLoadedSignaturePolicy() const { return m_pSignPolicy; }
        void SetLoadedSignaturePolicy(const SignaturePolicy* policy) { m_pSignPolicy = policy; }

    private:
        void ParseCades();
        void ParseArchiveTimeStampsV2();
        // The SignedData carries a certificate and a CRL or OCSP response.
        bool CarriesRevocationData() const;
        // 114 without the authority's certificate, 187 when it expires
        // within a day of the token's time.
        void RequireTsaValidity(const QelTsp2Lib::TspTimeStamp& token, const char* operation) const;
        X509_ATTRIBUTE* AttributeOnce(bool isSigned, const char* oid, const char* accessor, int missing,
                                      const wchar_t* missingLine, int twice, const wchar_t* twiceLine) const;

        SignedCades* m_pCades = nullptr;
        int m_nCadesLevel = 0;
        std::vector<int32_t> m_vProfiles;
        bool m_bHasSignPolicy = false;
        SigningCertificateAttribute m_SigningCertificateAttr;
        SignaturePolicyAttribute m_SignaturePolicyAttr;
        MimeTypeAttribute m_MimeTypeAttr;
        std::vector<ContentHintAttribute> m_vContentHints;
        CertificateRefsAttribute m_CertificateRefsAttr;
        RevocationRefsAttribute m_RevocationRefsAttr;
        CertificateValuesAttribute m_CertificateValuesAttr;
        RevocationValuesAttribute m_RevocationValuesAttr;
        std::vector<TimeStampAttribute> m_vArchiveV2TimeStamps;
        // The policy the last verification applied (not owned).
        const SignaturePolicy* m_pSignPolicy = nullptr;
        std::unique_ptr<Logger> m_pCadesLogger;
    };

    SignedCades();
    explicit SignedCades(const ByteArray& content);
    ~SignedCades() override;

    using SignedCms::Decode;
    void Decode(const unsigned char* data, size_t size) override;
    ByteArray Encode() const override;
    unsigned GetSignerCount() const override;
    SignerInfo* GetSigner(unsigned index) override;
    const SignerInfo* GetSigner(unsigned index) const override;
    void Clear(bool clearContent) override;
    void ParseCms(CMS_ContentInfo* cms) override;
    CMS_SignerInfo* AddSignerCms(CMS_ContentInfo* cms, const SignerCms& signer, unsigned flags) override;
    size_t GetSignerInfoCount() const override { return GetSignerCount(); }
    SignedCadesSignerInfo* GetSignerInfo(size_t index) override;

    // Every signer in order, the first failure ends the loop; 115 without a
    // message, 138 without signers.
    virtual void Verify(const VerifierCades& verifier, int type);
    virtual void VerifyDigest(const VerifierCades& verifier, const ByteArray& hash, int type);
    // A new CMS signer with the CAdES signed attributes: the signing
    // certificate, the policy (unless Type 1) and the MIME type when set.
    virtual CMS_SignerInfo* AddSignerCades(CMS_ContentInfo* cms, const SignerCades& signer, int type,
                                           unsigned flags);
    // Writes a changed signer view back into the entry of this message over
    // the same CMS signer and returns that entry; 101 without signers, 102
    // when none matches.
    virtual SignerInfo& UpdateSignerCades(const SignerInfo& signer);

    // Types above 3 answer 180. A failure leaves the message as it was.
    void Sign(const SignerCades& signer, int type, bool detached);
    void SignDigest(const SignerCades& signer, int type, const ByteArray& hash);
    void CoSign(const SignerCades& signer, int type);
    // Types 3 to 6 add 4000 bytes for the time stamp.
    int EstimateSize(const SignerCades& signer, int type, bool detached);
    // Completes every signer to the Type: 3 a signature time stamp, 4 the
    // complete references, 5 (and above 6) the values too, each for the
    // time-stamping authorities as well; 6 one more archive time stamp v2
    // after the values of the earlier ones. The message changes only when
    // all signers are done.
    void Upgrade(int type, QelTsp2Lib::TspClient* tspClient, X509ChainPolicy* chainPolicy);

protected:
    // The information line of a verification of the message, then 115
    // without a message and 138 without signers (error lines on `logger`).
    void StartVerification(const char* operation, const VerifierCades& verifier, const Logger& logger) const;

    // The steps of AddSignerCades with their error lines on `logger`; with
    // `policyAlways` the policy is required and added whatever the Type.
    CMS_SignerInfo* AddCadesSigner(const Logger& logger, const wchar_t* nullCmsText, CMS_ContentInfo* cms,
                                   const SignerCades& signer, int type, unsigned flags, bool policyAlways);

private:
    // Refuses the Types this message cannot make yet.
    void RequireImplemented(const wchar_t* operation, int type) const;
    // The CAdES signer a signing operation adds, seen by AddSignerCms.
    struct Pending {
        const SignerCades* signer;
        int type;
    };
    template <typename Operation> void WithPending(const SignerCades& signer, int type, Operation operation);
    void UpgradeSigners(int type, QelTsp2Lib::TspClient* tspClient, X509ChainPolicy* chainPolicy);

    std::unique_ptr<Logger> m_pCadesLogger;
    std::unique_ptr<std::vector<SignerInfo>> m_pvCadesSigners;
    const Pending* m_pPending = nullptr;
};

// A time-stamp token as the verifiers read it.
class VerifiableTimeStamp {
public:
    virtual ~VerifiableTimeStamp() = default;
    virtual CryptTime GetGenTime() const = 0;
    // The message imprint: its CryptHash type and the hashed message.
    virtual int GetImprintHashType() const = 0;
    virtual ByteArray GetImprint() const = 0;
    // The token's DER, without attribute certificates when asked.
    virtual ByteArray Export(bool withoutAttributeCertificates) const = 0;
};

} // namespace QelCrypt2Lib

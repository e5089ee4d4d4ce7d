// A signed CAdES message read for long-term verification: its signers carry
// archive time stamps v3 with the ATS hash index in their tokens, and are
// verified with a validation data store that holds the proof of existence
// of every object met. It does not sign: its signer list is its own, the
// base's stays empty.
#pragma once

#include "cms/SignedCades.h"
#include "crypt2/ATSHashIndexAttribute.h"

#include <memory>
#include <vector>

namespace QelCrypt2Lib {

class ValidationDataStore;

class SignedCades2 : public SignedCades {
public:
    class SignerInfo : public SignedCades::SignerInfo {
    public:
        SignerInfo(SignedCades2* owner, CMS_SignerInfo* signer, X509* certificate);
        SignerInfo(const SignerInfo& other);
        SignerInfo& operator=(const SignerInfo& other);
        ~SignerInfo() override;

        // The CAdES view, then the archive time stamps v3 and the level.
        void ParseSignerInfo(CMS_SignerInfo* signer, X509* certificate) override;

        // The one unsigned attribute of the OID: 156 without, 157 with more.
        X509_ATTRIBUTE* GetATSHashIndex(const char* oid) const;
        // The same for ats-hash-index, ats-hash-index-v2 and -v3.
        X509_ATTRIBUTE* GetATSHashIndex() const;
        X509_ATTRIBUTE* GetATSHashIndexV2() const;
        X509_ATTRIBUTE* GetATSHashIndexV3() const;
        std::unique_ptr<ATSHashIndexAttributeBase> ParseATSHashIndex(X509_ATTRIBUTE* attribute) const;
        std::unique_ptr<ATSHashIndexAttributeBase> ParseATSHashIndexV2(X509_ATTRIBUTE* attribute) const;
        std::unique_ptr<ATSHashIndexAttributeBase> ParseATSHashIndexV3(X509_ATTRIBUTE* attribute) const;

        using SignedCades::SignerInfo::Verify;
        using SignedCades::SignerInfo::VerifyDigest;
        // Digests the content and verifies that digest; 121 for a detached
        // message without content.
        void Verify(const VerifierCades& verifier, ValidationDataStore* store, int type);
        // The checks of the CAdES verification with proof of existence:
        // Types above 1 (0: this view's level) verify the signature time
        // stamps, above 2 the message's validation data enters the store,
        // above 3 the archive time stamps v3 are verified, each failure in
        // its own result; bit 0x20 only when all of them verified. The
        // certificate is checked at the proven time of the signature.
        void VerifyDigest(const ByteArray& hash, const VerifierCades& verifier, ValidationDataStore* store, int type);
        // The store form beside the CMS layer's time form.
        using SignedCades::SignerInfo::VerifySignatureTimeStamp;
        virtual void VerifySignatureTimeStamp(TimeStampVerificationData* data, const VerifierCades& verifier,
                                              ValidationDataStore* store, const ByteArray& message);
        virtual void VerifyArchiveTimeStamp(TimeStampVerificationData* data, const VerifierCades& verifier,
                                            ValidationDataStore* store, const ByteArray& hash,
                                            X509* signerCertificate);

        int GetLevel2() const { return m_nLevel2; }
        const std::vector<TimeStampAttribute>& GetArchiveV3TimeStamps() const { return m_vArchiveV3TimeStamps; }
        // One result per archive time stamp v3 in generation-time order;
        // null before a verification that looked at them.
        const std::vector<TimeStampVerificationData>* GetArchiveVerificationData() const
        {
            return m_pvArchiveVerificationData.get();
        }

    private:
        void ParseCades2();
        void VerifySignatureTimeStamps(const VerifierCades& verifier, ValidationDataStore& store, X509* signerCertificate);
        // True when every archive time stamp verified.
        bool VerifyArchiveTimeStamps(const VerifierCades& verifier, ValidationDataStore& store, const ByteArray& hash,
                                     X509* signerCertificate);
        // The bytes the archive time stamp's imprint covers.
        ByteArray ArchiveImprintInput(const ByteArray& hash, int hashType, X509_ATTRIBUTE* index) const;
        void CheckCertificateAtProvenTime(X509* certificate, int option, X509ChainPolicy& policy,
                                          ValidationDataStore& store);
        [[noreturn]] void Fail(const wchar_t* line, int code, const wchar_t* text = L"") const;

        SignedCades2* m_pCades2 = nullptr;
        int m_nLevel2 = 0;
        std::vector<TimeStampAttribute> m_vArchiveV3TimeStamps;
        std::unique_ptr<std::vector<TimeStampVerificationData>> m_pvArchiveVerificationData;
        std::unique_ptr<Logger> m_pCades2Logger;
    };

    SignedCades2();
    explicit SignedCades2(const ByteArray& content);
    ~SignedCades2() override;

    unsigned GetSignerCount() const override;
    SignerInfo* GetSigner(unsigned index) override;
    const SignerInfo* GetSigner(unsigned index) const override;
    size_t GetSignerInfoCount() const override { return GetSignerCount(); }
    SignedCadesSignerInfo* GetSignerInfo(size_t index) override;
    void Clear(bool clearContent) override;
    void ParseCms(CMS_ContentInfo* cms) override;
    // A new CMS signer with the CAdES signed attributes; unlike the base the
    // signature policy is required and added whatever the Type (153
    // without). The signing operations of the base keep the base's form.
    CMS_SignerInfo* AddSignerCades(CMS_ContentInfo* cms, const SignerCades& signer, int type,
                                   unsigned flags) override;
    // Writes a changed view back into this message's own signer list.
    using SignedCades::UpdateSignerCades;
    virtual SignerInfo& UpdateSignerCades(const SignerInfo& signer);
    // The CAdES verification (of the base) runs over this message's signers.
    using SignedCades::Verify;
    // Every signer with proof of existence; returns how many were verified.
    // 115 without a message, 138 without signers.
    virtual int Verify(const VerifierCades& verifier, ValidationDataStore* store, int type);

private:
    std::unique_ptr<Logger> m_pCades2Logger;
    std::unique_ptr<std::vector<SignerInfo>> m_pvCades2Signers;
};

} // namespace QelCrypt2Lib

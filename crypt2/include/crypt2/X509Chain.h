// Builds and validates a certification path with OpenSSL, with revocation
// data chosen by the library and judged by its own time rules. The chain
// never owns its policy.
#pragma once

#include "crypt2/InnerException.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509ChainPolicy.h"
#include "crypt2/X509Crl.h"
#include "crypt2/X509Store.h"

#include <common/Logger.h>
#include <common/QelContainers.h>
#include <ocsp/OcspResponse.h>

#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

namespace QelCrypt2Lib {

class ValidationDataStore;

// One chain position with the CRL or OCSP response that decided it.
class X509ChainElement {
public:
    explicit X509ChainElement(const X509Certificate& cert);
    X509ChainElement(const X509ChainElement& other);
    X509ChainElement(X509ChainElement&& other) noexcept;
    X509ChainElement& operator=(X509ChainElement other) noexcept;
    virtual ~X509ChainElement();

    const X509Certificate& GetCertificate() const { return m_certificate; }
    const X509Crl& GetCrl() const { return m_crl; }
    const QelOcsp2Lib::OcspResponse* GetOcspResponse() const { return m_pOcsp.get(); }
    void SetCrl(const X509Crl& crl) { m_crl = crl; }
    void SetOcspResponse(const QelOcsp2Lib::OcspResponse& response);

private:
    X509Certificate m_certificate;
    X509Crl m_crl;
    std::unique_ptr<QelOcsp2Lib::OcspResponse> m_pOcsp;
};

struct X509ChainBuildContext;

class X509Chain {
public:
    explicit X509Chain(X509ChainPolicy* policy);
    X509Chain(const X509Chain& other);
    X509Chain& operator=(const X509Chain&) = delete;
    virtual ~X509Chain();

    virtual X509Chain* Clone() const;
    // Resets the attached policy too; empties the elements.
    virtual void Reset();
    // Builds and validates the path of `cert` at `time` (0: now); throws
    // the library's CryptException (the first failure is also kept as the
    // inner exception).
    virtual void Build(const X509Certificate& cert, CryptTime time);
    virtual void BuildWithPOE(const X509Certificate& cert, CryptTime time, ValidationDataStore* poeStore);
    // The OpenSSL path only, without revocation; owned by the build context.
    virtual STACK_OF(X509) * BuildPathAtTime(const X509Certificate& cert, CryptTime time);
    virtual void BuildCheckParams(const X509Certificate& cert);
    virtual void BuildCleanupCtx();
    virtual void BuildSolve(const X509Certificate& cert);
    virtual void BuildSolveWithPOE(const X509Certificate& cert, ValidationDataStore* poeStore);
    // An acceptable path (owned by the build context).
    virtual STACK_OF(X509) * BuildChainWithPOE(const X509Certificate& cert, ValidationDataStore* poeStore);
    virtual void FindRevocationElementsCheckParams(const X509Certificate& cert, CrlClient* crlClient,
                                                   OcspClient* ocspClient);
    virtual void FindRevocationElements(const X509Certificate& cert);
    virtual void CheckRevocationWithPOE(const X509Certificate& cert, STACK_OF(X509) * path, int index,
                                        CryptTime time, ValidationDataStore* poeStore, CryptTime* revocationTime);
    virtual int VerifyCertCrl(const X509Certificate& cert, const X509Crl& crl, CryptTime time,
                              const CautionPeriod& caution);
    virtual int VerifyCertOcspResponse(const X509Certificate& cert, const QelOcsp2Lib::OcspResponse& response,
                                       CryptTime time, const CautionPeriod& caution);
    virtual void UpdateChainElemens(X509_STORE_CTX* storeContext);

    X509ChainPolicy* GetPolicy() const { return m_policy; }
    // Attaches a policy and the store it refers to, both kept by the chain
    // (and shared with its copies) for as long as it lives.
    void AdoptPolicy(std::unique_ptr<X509ChainPolicy> policy, std::unique_ptr<X509Store> store);
    CryptTime GetValidationTime() const { return m_validationTime; }
    const InnerExceptionHolder& GetInnerException() const { return m_innerException; }

    size_t GetElementCount() const { return m_elements.size(); }
    // 100 (StdLibException) past the end.
    const X509ChainElement& GetElement(size_t index) const;
    void AddChainElement(X509* x509, X509_CRL* crl, const QelOcsp2Lib::OcspResponse* response);
    void UpdateChainElement(X509* x509, X509_CRL* crl, const QelOcsp2Lib::OcspResponse* response);
    qelstd::QelVector<X509Certificate> GetElementCertificates() const;
    qelstd::QelVector<X509Crl> GetElementCrls() const;
    qelstd::QelVector<QelOcsp2Lib::OcspResponse> GetElementOcspResponses() const;

    // References to every certificate of the store; null when it has none.
    STACK_OF(X509) * GetCertificates(X509Store* store) const;
    void LoadCertificatesFromTrustStore(std::vector<QelOcsp2Lib::OcspCertificate>& list) const;

    X509Crl FindCrl(const X509Certificate& cert, const X509Certificate& issuer, CryptTime checkTime,
                    X509Store* store) const;
    // A CRL of the build context current after `time` whose POE lies in the
    // issuer's validity; empty when none.
    X509Crl FindCrlWithPOE(const X509Certificate& cert, const X509Certificate* issuer, CryptTime time,
                           ValidationDataStore* poeStore, CryptTime& poeTime);
    // poeStore and poeTime may be null.
    bool IsCrlSuitableWithPOE(X509_CRL* crl, const X509Certificate& cert, const X509Certificate& issuer,
                              CryptTime time, const ValidationDataStore* poeStore, CryptTime* poeTime) const;
    // Drops the certificate from the trust and extra candidates; returns how
    // many entries went.
    int RemoveCandidateCertificate(const X509* x509);
    static X509_STORE* CreateStoreFromCertificates(STACK_OF(X509) * certs);
    QelOcsp2Lib::OcspResponse* FindOcspResponse(const X509Certificate& cert, const X509Certificate& issuer,
                                                X509Store* store) const;

    // The library's number for an OpenSSL verification error and its text.
    static int MapVerifyError(int error, std::wstring& text);
    bool UsePolicyPurpose(const X509Certificate& cert) const;
    // Whether revocation is checked at position `index` of a path.
    bool IsCheckedPosition(int index, const X509Certificate& cert) const;

protected:
    void BuildInitializeCtx(const X509Certificate& cert);
    void LogBuildStart(const wchar_t* name, const X509Certificate& cert) const;
    int CandidateCount() const;
    X509Crl FetchCrlWithPOE(const X509Certificate& cert, const X509Certificate& issuer, CryptTime time,
                            CryptTime& poeTime);
    STACK_OF(X509) * BuildPath(const X509Certificate& cert);
    void VerifyChainElements(X509_STORE_CTX* storeContext, CryptTime time);
    [[noreturn]] void Fail(const char* line, int code, const wchar_t* text) const;
    // 102 when no policy is attached.
    void RequirePolicy(const char* function) const;

    X509ChainPolicy* m_policy = nullptr;
    std::shared_ptr<X509ChainPolicy> m_ownedPolicy;
    std::shared_ptr<X509Store> m_ownedStore;
    std::vector<X509ChainElement> m_elements;
    CryptTime m_validationTime = 0;
    InnerExceptionHolder m_innerException;
    X509ChainBuildContext* m_pBuildCtx = nullptr;
    Logger m_logger;
};

} // namespace QelCrypt2Lib

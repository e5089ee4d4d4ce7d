// Every setting that governs how a chain is built and how revocation is
// checked, and the fetch interfaces a caller may plug into it.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"
#include "crypt2/X509Crl.h"

#include <ocsp/OcspResponse.h>

#include <string>
#include <vector>

namespace QelCrypt2Lib {

// Carries the choices that steer a chain build: the certificate stores, the kind of revocation
// data, who fetches it, and how long a caution period runs. A caller fills an X509ChainPolicy and
// gives its address to an X509Chain, which does not own it. Stores, clients and callbacks are held
// as plain pointers, so a policy and its copies refer to the same objects, and these must live as
// long as they are used. X509Chain::Reset resets the attached policy too, so settings have to be
// made after that call, not before.
class X509Store;

// Seconds, minutes, hours, days (a signature policy's delta time).
struct CautionPeriod {
    // The four parts are signed and kept as given, without carrying: 90 seconds stay 90 and do not
    // become 1 minute 30.
    int32_t seconds = 0;
    int32_t minutes = 0;
    int32_t hours = 0;
    int32_t days = 0;
    // Tests the parts, not the total: minutes = 1 with seconds = -60 is not zero here, although
    // GetSeconds returns 0.
    bool IsZero() const { return seconds == 0 && minutes == 0 && hours == 0 && days == 0; }
    int64_t GetSeconds() const
    {
        // Each factor is widened to 64 bits before it is multiplied, since 30000 days are
        // 2592000000 seconds, more than an int32_t holds. For 30 seconds, 5 minutes, 1 hour and 2
        // days the sum is 30 + 300 + 3600 + 172800 = 176730.
        return seconds + int64_t{minutes} * 60 + int64_t{hours} * 3600 + int64_t{days} * 86400;
    }
};

// The caution period for the certificate whose thumbprint text is `key`.
struct CautionPeriodIssuer {
    std::string key;
    CautionPeriod period;
};

// The caller's CRL fetcher; the chain only calls it.
class CrlClient {
public:
    virtual ~CrlClient() = default;
    // The current CRL for the certificate; empty when none.
    virtual X509Crl GetCrl(const X509Certificate& cert) = 0;
    // A CRL issued after `after`; empty when none.
    virtual X509Crl GetCrl(const X509Certificate& cert, CryptTime after, const X509Certificate& issuer) = 0;
};

// The caller's OCSP fetcher; responses are new objects the caller owns.
class OcspClient {
public:
    virtual ~OcspClient() = default;
    virtual QelOcsp2Lib::OcspResponse* GetOcspResponse(const X509Certificate& cert, const X509Certificate& issuer) = 0;
    // The time comes last here, while the CrlClient overload takes it before the issuer.
    virtual QelOcsp2Lib::OcspResponse* GetOcspResponse(const X509Certificate& cert, const X509Certificate& issuer,
                                                       CryptTime after) = 0;
    // The client has store pointers of its own; X509ChainPolicy::SetTrustStore and SetExtraStore
    // only store theirs and do not pass them on to the client.
    virtual void SetTrustStore(X509Store* store) = 0;
    virtual X509Store* GetTrustStore() = 0;
    virtual void SetExtraStore(X509Store* store) = 0;
    virtual X509Store* GetExtraStore() = 0;
};

// Replacements of the chain's own revocation judgements: 0 or a throw.
using CrlVerifyFunction = int (*)(const X509Certificate& cert, const X509Crl& crl, CryptTime time,
                                  const CautionPeriod& caution);
using OcspVerifyFunction = int (*)(const X509Certificate& cert, const QelOcsp2Lib::OcspResponse& response,
                                   CryptTime time, const CautionPeriod& caution);

class X509ChainPolicy {
public:
    enum RevocationModes { revCrl = 0, revOcsp = 1, revOcspOrCrl = 2 };
    // ChainBuildMode bits.
    enum : uint32_t {
        cptChainBuildFetch = 0x1,
        // Two bits, together 0x6; UsesSuppliedValidationData is true when either of them is set.
        cptChainBuildSuppliedValData = 0x2 | 0x4,
    };

    X509ChainPolicy();
    // Memberwise: the copy gets its own lists of caution periods and acceptable policies but
    // shares the stores and clients. Releasing a store while a copy is still in use leaves that
    // copy with a dangling pointer.
    X509ChainPolicy(const X509ChainPolicy&) = default;
    X509ChainPolicy& operator=(const X509ChainPolicy&) = default;
    virtual ~X509ChainPolicy();

    // Every default back, both lists empty, no store, client or callback.
    virtual void Reset();
    // Only the pointer is replaced; a store set earlier is not freed here and stays with whoever
    // owns it.
    virtual void SetTrustStore(X509Store* store) { m_pTrustStore = store; }
    virtual X509Store* GetTrustStore() const { return m_pTrustStore; }
    virtual void SetExtraStore(X509Store* store) { m_pExtraStore = store; }
    virtual X509Store* GetExtraStore() const { return m_pExtraStore; }

    // 0 none, 1 the certificate itself, 2 all but self-issued, 3 all.
    int32_t GetRevocationOption() const { return m_nRevocationOption; }
    // Stored without a range check, unlike SetPurpose.
    void SetRevocationOption(int32_t value) { m_nRevocationOption = value; }
    int32_t GetRevocationMode() const { return m_nRevocationMode; }
    void SetRevocationMode(int32_t value) { m_nRevocationMode = value; }
    uint32_t GetChainBuildMode() const { return m_nChainBuildMode; }
    void SetChainBuildMode(uint32_t value) { m_nChainBuildMode = value; }
    // Independent of the fetch bit: mode 0x5 makes both this and FetchesRevocationData true, 0x4
    // only this one, 0x1 only the other.
    bool UsesSuppliedValidationData() const { return (m_nChainBuildMode & cptChainBuildSuppliedValData) != 0; }
    bool FetchesRevocationData() const { return (m_nChainBuildMode & cptChainBuildFetch) != 0; }
    bool GetCheckRevocationThisUpdate() const { return m_bCheckRevocationThisUpdate; }
    void SetCheckRevocationThisUpdate(bool value) { m_bCheckRevocationThisUpdate = value; }
    bool GetForceGetCrlAfterTimeUsage() const { return m_bForceGetCrlAfterTimeUsage; }
    void SetForceGetCrlAfterTimeUsage(bool value) { m_bForceGetCrlAfterTimeUsage = value; }
    bool GetPreferCrl() const { return m_bPreferCrl; }
    void SetPreferCrl(bool value) { m_bPreferCrl = value; }
    CrlClient* GetCrlClient() const { return m_pCrlClient; }
    void SetCrlClient(CrlClient* client) { m_pCrlClient = client; }
    OcspClient* GetOcspClient() const { return m_pOcspClient; }
    void SetOcspClient(OcspClient* client) { m_pOcspClient = client; }
    const CautionPeriod& GetDefaultCautionPeriod() const { return m_defaultCautionPeriod; }
    void SetDefaultCautionPeriod(const CautionPeriod& period) { m_defaultCautionPeriod = period; }
    const std::vector<CautionPeriodIssuer>& GetCautionPeriods() const { return m_cautionPeriods; }
    // Appends without looking for the key. As the lookup takes the first match, a second period
    // added for the same key has no effect on it. Growing the list can also invalidate iterators
    // and element references taken through GetCautionPeriods.
    void AddCautionPeriod(const std::string& key, const CautionPeriod& period) { m_cautionPeriods.push_back({key, period}); }
    // The first entry for the key, else the default.
    CautionPeriod GetCautionPeriod(const std::string& key) const;
    int32_t GetPurpose() const { return m_nPurpose; }
    // 0 (no purpose check) and OpenSSL's purposes 1 to 9; others are ignored.
    void SetPurpose(int32_t value);
    const std::vector<std::string>& GetAcceptablePolicies() const { return m_acceptablePolicies; }
    void AddAcceptablePolicy(const std::string& oid) { m_acceptablePolicies.push_back(oid); }
    // Replaces the whole list, whereas AddAcceptablePolicy appends and keeps duplicates.
    void SetAcceptablePolicies(const std::vector<std::string>& oids) { m_acceptablePolicies = oids; }
    int32_t GetMaxPathLength() const { return m_nMaxPathLength; }
    void SetMaxPathLength(int32_t value) { m_nMaxPathLength = value; }
    int32_t GetMaxOcspResponseAge() const { return m_nMaxOcspResponseAge; }
    void SetMaxOcspResponseAge(int32_t seconds) { m_nMaxOcspResponseAge = seconds; }
    bool GetPolicyCheck() const { return m_bPolicyCheck; }
    void SetPolicyCheck(bool value) { m_bPolicyCheck = value; }
    bool GetRequireExplicitPolicy() const { return m_bRequireExplicitPolicy; }
    void SetRequireExplicitPolicy(bool value) { m_bRequireExplicitPolicy = value; }
    bool GetInhibitPolicyMapping() const { return m_bInhibitPolicyMapping; }
    void SetInhibitPolicyMapping(bool value) { m_bInhibitPolicyMapping = value; }
    bool GetInhibitAnyPolicy() const { return m_bInhibitAnyPolicy; }
    void SetInhibitAnyPolicy(bool value) { m_bInhibitAnyPolicy = value; }
    CrlVerifyFunction GetCrlVerifyCallback() const { return m_pCrlVerifyCallback; }
    // A plain function pointer, so a lambda fits only without captures; null removes the
    // replacement. The parameters are those of X509Chain::VerifyCertCrl.
    void SetCrlVerifyCallback(CrlVerifyFunction callback) { m_pCrlVerifyCallback = callback; }
    OcspVerifyFunction GetOcspVerifyCallback() const { return m_pOcspVerifyCallback; }
    void SetOcspVerifyCallback(OcspVerifyFunction callback) { m_pOcspVerifyCallback = callback; }

private:
    // A setting added here is copied by the defaulted copy operations without further work, but
    // Reset must also bring it back to its default.
    int32_t m_nRevocationOption = 0;
    int32_t m_nRevocationMode = 0;
    uint32_t m_nChainBuildMode = 0;
    bool m_bCheckRevocationThisUpdate = false;
    bool m_bForceGetCrlAfterTimeUsage = false;
    bool m_bPreferCrl = false;
    // Null stands for no store; the same holds for the extra store and both clients.
    X509Store* m_pTrustStore = nullptr;
    X509Store* m_pExtraStore = nullptr;
    CrlClient* m_pCrlClient = nullptr;
    OcspClient* m_pOcspClient = nullptr;
    CautionPeriod m_defaultCautionPeriod;
    std::vector<CautionPeriodIssuer> m_cautionPeriods;
    int32_t m_nPurpose = 0;
    std::vector<std::string> m_acceptablePolicies;
    int32_t m_nMaxPathLength = 0;
    int32_t m_nMaxOcspResponseAge = 0;
    bool m_bPolicyCheck = false;
    bool m_bRequireExplicitPolicy = false;
    bool m_bInhibitPolicyMapping = false;
    bool m_bInhibitAnyPolicy = false;
    CrlVerifyFunction m_pCrlVerifyCallback = nullptr;
    OcspVerifyFunction m_pOcspVerifyCallback = nullptr;
};

} // namespace QelCrypt2Lib

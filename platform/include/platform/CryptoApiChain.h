// Certificate chains in our CryptoAPI stand-in, built and checked by
// OpenSSL: trust anchors are the certificates of the current user's and
// the machine's "Root" stores, intermediates come from their "CA" stores
// and the additional store. Verification faults are reported as the
// CERT_TRUST_* bits of each element, of the simple chain and of the chain,
// never as a failure of the call: a chain that reaches no anchor ends at
// its last certificate found, with CERT_TRUST_IS_PARTIAL_CHAIN, or at a
// self-signed one that is no anchor, with CERT_TRUST_IS_UNTRUSTED_ROOT.
//
// With CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT every certificate
// below the root is checked against the CRL of its distribution point
// (platform/CrlFetch.h); one that cannot be had or verified is
// CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION.
// CRLs are fetched only for a chain that reaches a trust anchor along valid
// signatures (an untrusted chain gets the unknown bits without any fetch),
// from at most four distribution points per certificate, and all fetches of
// one call end by one deadline (RevocationFetchDeadlineMs, 20 s by default).
#pragma once

#include "platform/CryptoApiCertChecks.h"
#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

using HCERTCHAINENGINE = void*;

constexpr DWORD CERT_TRUST_NO_ERROR = 0x0;
constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x1;
constexpr DWORD CERT_TRUST_IS_REVOKED = 0x4;
constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8;
constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10;
constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20;
constexpr DWORD CERT_TRUST_REVOCATION_STATUS_UNKNOWN = 0x40;
constexpr DWORD CERT_TRUST_IS_CYCLIC = 0x80;
constexpr DWORD CERT_TRUST_INVALID_EXTENSION = 0x100;
constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400;
constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000;
constexpr DWORD CERT_TRUST_IS_OFFLINE_REVOCATION = 0x1000000;

constexpr DWORD CERT_TRUST_HAS_NAME_MATCH_ISSUER = 0x4;
constexpr DWORD CERT_TRUST_IS_SELF_SIGNED = 0x8;

constexpr DWORD CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT = 0x40000000;

struct CERT_TRUST_STATUS {
    DWORD dwErrorStatus;
    DWORD dwInfoStatus;
};

struct CERT_CHAIN_ELEMENT {
    DWORD cbSize;
    PCCERT_CONTEXT pCertContext;
    CERT_TRUST_STATUS TrustStatus;
    void* pRevocationInfo;
    void* pIssuanceUsage;
    void* pApplicationUsage;
    const WCHAR* pwszExtendedErrorInfo;
};

struct CERT_SIMPLE_CHAIN {
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cElement;
    CERT_CHAIN_ELEMENT** rgpElement;
    void* pTrustListInfo;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
};

struct CERT_CHAIN_CONTEXT {
    DWORD cbSize;
    CERT_TRUST_STATUS TrustStatus;
    DWORD cChain;
    CERT_SIMPLE_CHAIN** rgpChain;
    DWORD cLowerQualityChainContext;
    const CERT_CHAIN_CONTEXT** rgpLowerQualityChainContext;
    BOOL fHasRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

struct CERT_USAGE_MATCH {
    DWORD dwType;
    CERT_ENHKEY_USAGE Usage;
};
struct CERT_CHAIN_PARA {
    DWORD cbSize;
    CERT_USAGE_MATCH RequestedUsage;
};

// A chain engine over the same stores. Its configuration offers the cache
// flag CERT_CHAIN_CACHE_END_CERT and default time-outs, cache sizes and
// cycle detection, without restricted, additional or exclusive stores
// (E_INVALIDARG otherwise). Creating it opens the user's and the machine's
// "Root" and "CA" stores: one that exists but cannot be read fails the
// creation with its error.
struct CERT_CHAIN_ENGINE_CONFIG {
    DWORD cbSize;
    HCERTSTORE hRestrictedRoot;
    HCERTSTORE hRestrictedTrust;
    HCERTSTORE hRestrictedOther;
    DWORD cAdditionalStore;
    HCERTSTORE* rghAdditionalStore;
    DWORD dwFlags;
    DWORD dwUrlRetrievalTimeout;
    DWORD MaximumCachedCertificates;
    DWORD CycleDetectionModulus;
    HCERTSTORE hExclusiveRoot;
    HCERTSTORE hExclusiveTrustedPeople;
    DWORD dwExclusiveFlags;
};
constexpr DWORD CERT_CHAIN_CACHE_END_CERT = 0x1;
BOOL CertCreateCertificateChainEngine(const CERT_CHAIN_ENGINE_CONFIG* config, HCERTCHAINENGINE* engine);
void CertFreeCertificateChainEngine(HCERTCHAINENGINE engine);

// The default engine (null) or one created above, and no usage requirement
// are offered (E_INVALIDARG otherwise); `time` null means now. One simple chain, the
// certificate first; the elements hold their own contexts.
BOOL CertGetCertificateChain(HCERTCHAINENGINE engine, PCCERT_CONTEXT certificate, const FILETIME* time,
                             HCERTSTORE additionalStore, const CERT_CHAIN_PARA* para, DWORD flags, void* reserved,
                             PCCERT_CHAIN_CONTEXT* chain);
void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT chain);

} // namespace qelwin

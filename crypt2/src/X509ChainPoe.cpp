// Path validation at a past time with proof-of-existence times: every
// certificate must have existed while its issuer was valid, and every
// non-self-issued certificate needs a CRL of its issuer that existed then.
#include "X509ChainBuildContext.h"
#include "LogTime.h"
#include "NewestCrl.h"
#include "crypt2/CryptException.h"
#include "crypt2/ValidationDataStore.h"
#include "crypt2/X509Chain.h"

#include <openssl/err.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace QelCrypt2Lib {
namespace {

CryptTime Now()
{
    return static_cast<CryptTime>(std::time(nullptr));
}

std::wstring WideTime(CryptTime time)
{
    const std::string text = LogTime(time);
    return std::wstring(text.begin(), text.end());
}

bool Inside(CryptTime time, const X509Certificate& cert)
{
    return time >= cert.GetNotBefore() && time <= cert.GetNotAfter();
}

// Drops all entries equal to x509 and returns how many. It runs from the end so that a deletion
// doesn't shift entries still to be visited; a null or empty list starts at -1 and gives 0. Since
// it frees entries while still comparing, x509 must be held by something other than this list.
int RemoveFrom(STACK_OF(X509) * list, const X509* x509)
{
    int removed = 0;
    for (int i = list ? sk_X509_num(list) - 1 : -1; i >= 0; --i) {
        X509* entry = sk_X509_value(list, i);
        if (entry && X509_cmp(entry, x509) == 0) {
            sk_X509_delete(list, i);
            X509_free(entry);
            ++removed;
        }
    }
    return removed;
}

} // namespace

// Runs check, set-up, solve and clean-up in that order; a time of 0 stands for now. When the solve
// step throws, it has already cleaned up the build context itself. The exception is kept as the
// inner one unless one is set already, then passed on.
void X509Chain::BuildWithPOE(const X509Certificate& cert, CryptTime time, ValidationDataStore* poeStore)
{
    try {
        LogBuildStart(L"BuildWithPOE", cert);
        m_validationTime = time != 0 ? time : Now();
        BuildCheckParams(cert);
        BuildInitializeCtx(cert);
        BuildSolveWithPOE(cert, poeStore);
        BuildCleanupCtx();
    } catch (...) {
        if (!m_innerException.IsSet())
            CaptureInnerException(m_innerException);
        throw;
    }
}

// The number of certificates the path may draw on. BuildSolveWithPOE compares it before and after
// a revocation check to learn whether a certificate was dropped.
int X509Chain::CandidateCount() const
{
    int count = 0;
    if (m_pBuildCtx && m_pBuildCtx->trustCertificates)
        count += sk_X509_num(m_pBuildCtx->trustCertificates);
    if (m_pBuildCtx && m_pBuildCtx->extraCertificates)
        count += sk_X509_num(m_pBuildCtx->extraCertificates);
    return count;
}

// Repeats path building and revocation checking for as long as the check throws 164 and has
// dropped a candidate. The candidates shrink with each repeat, which bounds the loop. Other errors
// leave at once, and the build context is cleaned up on the way out.
void X509Chain::BuildSolveWithPOE(const X509Certificate& cert, ValidationDataStore* poeStore)
{
    try {
        RequirePolicy("BuildSolveWithPOE");
        if (!m_pBuildCtx)
            Fail("BuildSolveWithPOE: m_pBuildCtx is NULL.", 101, L"m_pBuildCtx=NULL");
        if (!poeStore)
            Fail("BuildSolveWithPOE: pPOEStore is NULL", 102, L"pPOEStore=NULL");
        if (m_logger.IsDebugEnabled())
            m_logger.Debug(L"BuildSolveWithPOE");
        const int mode = m_policy->GetRevocationMode();
        if ((mode == X509ChainPolicy::revCrl || mode == X509ChainPolicy::revOcspOrCrl) &&
            m_policy->UsesSuppliedValidationData()) {
            for (const auto& item : poeStore->GetItems(ValidationDataPOEItem::Crl)) {
                if (!item->GetCrl() || !item->GetCrl()->GetX509Crl())
                    Fail("BuildSolveWithPOE: crlNext.GetX509Crl()=NULL or crlNext.GetX509Crl()->GetX509Crl()=NULL",
                         101, L"crlNext.GetX509Crl()=NULL");
                // This reference passes to the crls list on a successful push and has to be freed
                // here otherwise.
                X509_CRL* crl = item->GetCrl()->GetX509CrlRef();
                // A list that a failed set-up never made answers -1.
                if (sk_X509_CRL_push(m_pBuildCtx->crls, crl) <= 0) {
                    X509_CRL_free(crl);
                    Fail("BuildSolveWithPOE: sk_X509_CRL_push() failed.", 101, L"sk_X509_CRL_push()");
                }
            }
        }

        std::unique_ptr<qelstd::QelException> saved;
        CryptTime revocationTime = 0;
        for (;;) {
            m_elements.clear();
            STACK_OF(X509)* path = nullptr;
            try {
                path = BuildChainWithPOE(cert, poeStore);
            } catch (const CryptException& e) {
                // After an earlier 164, that first error is reported in place of the failure to
                // find a replacement path. Error 101 is passed on as it is.
                if (e.GetErrorNumber() != 101 && saved)
                    saved->Rethrow();
                throw;
            }
            if (!path)
                Fail("BuildSolveWithPOE: X509_STORE_CTX_get_chain() failed.", 117, L"");
            // m_elements must follow the path's order, since CheckRevocationWithPOE stores CRLs by
            // path index.
            for (int i = 0; i < sk_X509_num(path); ++i)
                m_elements.emplace_back(X509Certificate(sk_X509_value(path, i), X509Duplicate));

            revocationTime = 0;
            const int candidatesBefore = CandidateCount();
            try {
                CheckRevocationWithPOE(cert, path, 0, m_validationTime, poeStore, &revocationTime);
            } catch (const CryptException& e) {
                if (e.GetErrorNumber() != 164)
                    throw;
                if (!saved)
                    saved.reset(e.Clone());
                // Nothing left out of the candidates: the next pass would
                // build the same path again.
                if (CandidateCount() == candidatesBefore)
                    saved->Rethrow();
                continue;
            }
            break;
        }
        if (revocationTime > 0)
            Fail("BuildSolveWithPOE: CRL certificate status revoked.", 149, L"");
        if (saved)
            saved->Rethrow();
    } catch (...) {
        BuildCleanupCtx();
        throw;
    }
}

// Returns a path in which the certificates with an issuer above them are valid at m_validationTime
// and were proven to exist while that issuer was valid. A certificate that fails is taken out of
// the candidates, and the path is built anew. The last one in the path has no issuer there and
// isn't tested.
STACK_OF(X509) * X509Chain::BuildChainWithPOE(const X509Certificate& cert, ValidationDataStore* poeStore)
{
    if (!poeStore)
        Fail("BuildChainWithPOE: pPOEStore is NULL", 102, L"pPOEStore=NULL");
    for (;;) {
        STACK_OF(X509)* path = BuildPath(cert);
        X509* candidate = nullptr;
        for (int a = 0; a + 1 < sk_X509_num(path) && !candidate; ++a) {
            const X509Certificate current(sk_X509_value(path, a), X509Share);
            const X509Certificate issuer(sk_X509_value(path, a + 1), X509Share);
            if (!Inside(m_validationTime, current)) {
                candidate = current.GetX509();
                break;
            }
            CryptTime poe = 0;
            // A missing proof of existence ends the search at once; no other path is tried.
            if (!poeStore->FindCertificate(current.GetX509(), poe)) {
                if (m_logger.IsErrorEnabled())
                    m_logger.ErrorF(L"BuildChainWithPOE: Certificate POE not found. Certificate: %ls.",
                                    current.GetSubjectString(kNamePrintFlags).c_str());
                ERR_clear_error();
                ThrowCryptException(167, L"");
            }
            // An issuer valid from 2010 to 2014 and a proof from 2015 make current unsuitable,
            // although it may itself be valid at the validation time.
            if (!Inside(poe, issuer))
                candidate = current.GetX509();
        }
        if (!candidate)
            return path;
        // The path belongs to the store context that the next pass resets.
        X509* held = X509_dup(candidate);
        // The copy outlives the removal, which frees list entries that may be the candidate
        // itself. A failed copy counts as nothing removed and ends in 167.
        const int removed = held ? RemoveCandidateCertificate(held) : 0;
        X509_free(held);
        if (removed == 0) {
            // The certificate being validated or one that cannot be left
            // out: another pass would find the same path.
            if (m_logger.IsErrorEnabled())
                m_logger.Error(L"BuildChainWithPOE: No other path without the unsuitable certificate.");
            ThrowCryptException(167, L"");
        }
        X509_STORE_free(m_pBuildCtx->store);
        // Cleared before the rebuild because CreateStoreFromCertificates may throw, and the
        // clean-up must not meet a pointer to the freed store.
        m_pBuildCtx->store = nullptr;
        m_pBuildCtx->store = CreateStoreFromCertificates(m_pBuildCtx->trustCertificates);
    }
}

int X509Chain::RemoveCandidateCertificate(const X509* x509)
{
    if (!m_pBuildCtx || !x509)
        return 0;
    return RemoveFrom(m_pBuildCtx->trustCertificates, x509) + RemoveFrom(m_pBuildCtx->extraCertificates, x509);
}

// The caller owns the returned store. The store takes its own reference to a certificate, so the
// list keeps its entries; a null list gives an empty store.
X509_STORE* X509Chain::CreateStoreFromCertificates(STACK_OF(X509) * certs)
{
    X509_STORE* store = X509_STORE_new();
    if (!store)
        ThrowCryptException(101, L"pX509Store=NULL");
    for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
        X509* cert = sk_X509_value(certs, i);
        if (!cert) {
            X509_STORE_free(store);
            ThrowCryptException(101, L"certNext.GetX509()=NULL");
        }
        X509_STORE_add_cert(store, cert);
    }
    ERR_clear_error();
    return store;
}

// Asks the CRL client if the policy allows fetching, and returns an empty CRL if that gives
// nothing suitable. The null store skips the proof-of-existence test, because a CRL fetched just
// now is proven from now on; poeTime is set to that moment.
X509Crl X509Chain::FetchCrlWithPOE(const X509Certificate& cert, const X509Certificate& issuer, CryptTime time,
                                   CryptTime& poeTime)
{
    if (!(m_policy->GetChainBuildMode() & X509ChainPolicy::cptChainBuildFetch) || !m_policy->GetCrlClient())
        return X509Crl();
    X509Crl crl = m_policy->GetCrlClient()->GetCrl(cert, time, issuer);
    if (crl.GetX509Crl() && IsCrlSuitableWithPOE(crl.GetX509Crl(), cert, issuer, time, nullptr, nullptr)) {
        poeTime = Now();
        return crl;
    }
    return X509Crl();
}

// Checks the certificate at path[index] after its issuer, by recursion up to a self-issued
// certificate. If the certificate isn't revoked, revocationTime may be left untouched, so callers
// start it at 0. A path that ends before a self-issued certificate fails with 103.
void X509Chain::CheckRevocationWithPOE(const X509Certificate& cert, STACK_OF(X509) * path, int index, CryptTime time,
                                       ValidationDataStore* poeStore, CryptTime* revocationTime)
{
    RequirePolicy("CheckRevocationWithPOE");
    if (!cert.GetX509())
        Fail("CheckRevocationWithPOE: pCert is NULL", 102, L"pCert=NULL");
    if (!poeStore)
        Fail("CheckRevocationWithPOE: pPOEStore is NULL", 102, L"pPOEStore=NULL");
    if (cert.IsSelfIssued()) {
        if (revocationTime)
            *revocationTime = 0;
        return;
    }
    if (!path || index < 0 || index + 1 >= sk_X509_num(path))
        Fail("CheckRevocationWithPOE: Index out of bounds", 103, L"sk_X509_num(pChain) <= index");
    const X509Certificate issuer(sk_X509_value(path, index + 1), X509Duplicate);

    CryptTime crlPoe = 0;
    X509Crl crl = FindCrlWithPOE(cert, &issuer, time, poeStore, crlPoe);
    if (!crl.GetX509Crl())
        crl = FetchCrlWithPOE(cert, issuer, time, crlPoe);
    if (!crl.GetX509Crl()) {
        if (m_logger.IsErrorEnabled())
            m_logger.ErrorF(L"CheckRevocationWithPOE: Unable to obtain CRL. Certificate: %ls. Issuer: %ls. Time: %ls",
                            cert.GetSubjectString(kNamePrintFlags).c_str(),
                            issuer.GetSubjectString(kNamePrintFlags).c_str(), WideTime(time).c_str());
        ERR_clear_error();
        ThrowCryptException(147, L"GetCrl()=NULL or GetCrl()->GetX509Crl()=NULL");
    }
    CryptTime certPoe = 0;
    poeStore->FindCertificate(cert.GetX509(), certPoe);
    // The issuer has to be judged at the latest of the three moments: with time 100, certPoe 120
    // and crlPoe 150 it is checked for 150.
    const CryptTime issuerTime = std::max(time, std::max(certPoe, crlPoe));

    CryptTime issuerRevocation = 0;
    CheckRevocationWithPOE(issuer, path, index + 1, issuerTime, poeStore, &issuerRevocation);
    if (issuerRevocation > 0) {
        // The certificate is first proven to exist after its issuer was revoked, as with
        // issuerRevocation 100 and certPoe 120, so it can't be relied on. Dropping it and throwing
        // 164 makes BuildSolveWithPOE try another path.
        if (issuerRevocation < certPoe) {
            if (m_logger.IsErrorEnabled())
                m_logger.ErrorF(L"CheckRevocationWithPOE: Certificate POE is higher than issuer revocation time. "
                                L"Certificate: %ls. Certificate POE: %ls Issuer: %ls. Issuer revocation time: %ls. "
                                L"Time: %ls",
                                cert.GetSubjectString(kNamePrintFlags).c_str(), WideTime(certPoe).c_str(),
                                issuer.GetSubjectString(kNamePrintFlags).c_str(), WideTime(issuerRevocation).c_str(),
                                WideTime(time).c_str());
            RemoveCandidateCertificate(cert.GetX509());
            ERR_clear_error();
            ThrowCryptException(164, L"issuerRevocationTime < currCertPOE");
        }
        if (crlPoe > issuerRevocation) {
            // The CRL may come from the revoked issuer: look for an older one.
            while (crl.GetX509Crl() && crlPoe >= issuerRevocation) {
                // Takes the rejected CRL off the list, or the next search would return it again.
                // The match is by pointer and so relies on FindCrlWithPOE sharing the list entry
                // instead of duplicating it.
                for (int i = sk_X509_CRL_num(m_pBuildCtx->crls) - 1; i >= 0; --i) {
                    X509_CRL* entry = sk_X509_CRL_value(m_pBuildCtx->crls, i);
                    if (entry == crl.GetX509Crl()) {
                        sk_X509_CRL_delete(m_pBuildCtx->crls, i);
                        X509_CRL_free(entry);
                    }
                }
                // Reset because FindCrlWithPOE leaves crlPoe alone when it finds nothing.
                crlPoe = 0;
                crl = FindCrlWithPOE(cert, &issuer, time, poeStore, crlPoe);
            }
            if (!crl.GetX509Crl())
                crl = FetchCrlWithPOE(cert, issuer, time, crlPoe);
            // A fetched CRL has the present as its proof time, so it passes only if the issuer's
            // revocation lies later than that.
            if (!crl.GetX509Crl() || crlPoe >= issuerRevocation) {
                if (m_logger.IsErrorEnabled())
                    m_logger.ErrorF(L"CheckRevocationWithPOE: Unable to obtain CRL before issuer revocation time: %ls. "
                                    L"Certificate: %ls. Issuer: %ls. Time: %ls",
                                    WideTime(issuerRevocation).c_str(), cert.GetSubjectString(kNamePrintFlags).c_str(),
                                    issuer.GetSubjectString(kNamePrintFlags).c_str(), WideTime(time).c_str());
                ERR_clear_error();
                ThrowCryptException(147, L"GetCrl()=NULL or GetCrl()->GetX509Crl()=NULL");
            }
        }
    }
    poeStore->AddCrl(crl, &crlPoe);
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size())
        qelstd::detail::ThrowOutOfBounds();
    m_elements[index].SetCrl(crl);

    X509CrlEntry entry;
    // A revocation dated at or before time counts: an entry of 100 holds for time 100, one of 101
    // doesn't. Failing that, an issuer revoked before time passes its revocation time down to this
    // certificate.
    if (crl.FindEntry(cert, entry) && time >= entry.revocationTime) {
        if (revocationTime)
            *revocationTime = entry.revocationTime;
    } else if (issuerRevocation > 0 && issuerRevocation < time) {
        if (revocationTime)
            *revocationTime = issuerRevocation;
    }
}

// Searches the working list by issuer name and suitability. poeTime changes along with the pick,
// so it belongs to the returned CRL and stays as it was when none is found.
X509Crl X509Chain::FindCrlWithPOE(const X509Certificate& cert, const X509Certificate* issuer, CryptTime time,
                                  ValidationDataStore* poeStore, CryptTime& poeTime)
{
    if (!poeStore)
        Fail("FindCrlWithPOE: pPOEStore is NULL", 102, L"pPOEStore=NULL");
    if (!issuer || !issuer->GetX509())
        Fail("FindCrlWithPOE: pIssuer is NULL or pIssuer->GetX509() is NULL", 102, L"pIssuer=NULL");
    if (!m_pBuildCtx || !m_pBuildCtx->crls || sk_X509_CRL_num(m_pBuildCtx->crls) == 0) {
        if (m_logger.IsWarningEnabled())
            m_logger.Warning(L"FindCrlWithPOE: No CRLs in extra store.");
        return X509Crl();
    }
    // The newest suitable CRL, whatever the order of the list.
    X509Crl newest;
    for (int i = 0; i < sk_X509_CRL_num(m_pBuildCtx->crls); ++i) {
        X509_CRL* entry = sk_X509_CRL_value(m_pBuildCtx->crls, i);
        if (!entry)
            Fail("FindCrlWithPOE: pCrlX509 is NULL.", 101, L"pCrlX509=NULL");
        CryptTime poe = 0;
        if (X509_NAME_cmp(X509_CRL_get_issuer(entry), X509_get_subject_name(issuer->GetX509())) == 0 &&
            IsCrlSuitableWithPOE(entry, cert, *issuer, time, poeStore, &poe)) {
            X509Crl candidate(entry, X509Share);
            if (IsNewerCrl(candidate, newest)) {
                newest = std::move(candidate);
                poeTime = poe;
            }
        }
    }
    return newest;
}

// Checks the update time, the issue date, the proof of existence and last the issuer's signature.
// poeTime is written just on success.
bool X509Chain::IsCrlSuitableWithPOE(X509_CRL* crl, const X509Certificate& cert, const X509Certificate& issuer,
                                     CryptTime time, const ValidationDataStore* poeStore, CryptTime* poeTime) const
{
    if (!crl || !cert.GetX509() || !issuer.GetX509())
        return false;
    const ASN1_TIME* lastUpdate = X509_CRL_get0_lastUpdate(crl);
    const bool thisUpdate = m_policy && m_policy->GetCheckRevocationThisUpdate();
    // With the this-update option the CRL must have been issued after time; without it, it is
    // enough that its next update lies after time.
    const ASN1_TIME* reference = thisUpdate ? lastUpdate : X509_CRL_get0_nextUpdate(crl);
    if (!reference || !lastUpdate)
        return false;
    time_t at = static_cast<time_t>(time);
    // X509_cmp_time: 1 later, -1 earlier or equal, 0 unreadable.
    if (X509_cmp_time(reference, &at) != 1)
        return false;
    const int afterStart = ASN1_TIME_compare(lastUpdate, X509_get0_notBefore(cert.GetX509()));
    const int beforeEnd = ASN1_TIME_compare(lastUpdate, X509_get0_notAfter(cert.GetX509()));
    // ASN1_TIME_compare gives -2 on an error, so the wanted results are spelled out; a plain test
    // for 0 or less would let -2 pass.
    if (afterStart != 1 || (beforeEnd != -1 && beforeEnd != 0))
        return false;
    CryptTime poe = 0;
    if (poeStore) {
        poeStore->FindCrl(crl, poe);
        // The proof has to fall into the issuer's validity, start included and end excluded: for
        // 100 to 200, 100 passes and 200 doesn't.
        if (poe < issuer.GetNotBefore() || poe >= issuer.GetNotAfter())
            return false;
    }
    EVP_PKEY* key = X509_get0_pubkey(issuer.GetX509());
    const bool signatureOk = key && X509_CRL_verify(crl, key) == 1;
    ERR_clear_error();
    if (!signatureOk)
        return false;
    if (poeTime)
        *poeTime = poe;
    return true;
}

} // namespace QelCrypt2Lib

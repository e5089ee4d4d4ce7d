/*
 * Gathers the revocation data for a chain build: a CRL or an OCSP response for the certificates
 * that have to be checked. FindRevocationElements checks its parameters, builds the path, and then
 * looks for a certificate's data first among what was supplied and next through the clients. CRLs
 * found also join the list in the build context, and the policy's revocation mode decides which
 * source an element ends up with. A checked certificate left without usable data ends the search
 * with error 147.
 */
#include "X509ChainBuildContext.h"
#include "crypt2/CryptException.h"
#include "LogTime.h"
#include "NewestCrl.h"
#include "crypt2/CryptText.h"
#include "crypt2/OcspException.h"
#include "crypt2/X509Chain.h"
#include "crypt2/X509Store.h"

#include <openssl/err.h>
#include <openssl/ocsp.h>

#include <ctime>
#include <map>

namespace QelCrypt2Lib {
namespace {

const wchar_t* YesNo(bool value)
{
    return value ? L"true" : L"false";
}

// Lends the policy's stores to the OCSP client for one call.
class LentStores {
public:
    // Lends a store only where the client has none and notes that in a flag, so the destructor
    // leaves the client's own stores in place.
    LentStores(OcspClient& client, const X509ChainPolicy& policy) : m_client(client)
    {
        if (!client.GetTrustStore()) {
            client.SetTrustStore(policy.GetTrustStore());
            m_trust = true;
        }
        if (!client.GetExtraStore()) {
            client.SetExtraStore(policy.GetExtraStore());
            m_extra = true;
        }
    }
    // Runs on an exception too; without it the client would keep pointers to stores it borrowed
    // for one call.
    ~LentStores()
    {
        if (m_trust)
            m_client.SetTrustStore(nullptr);
        if (m_extra)
            m_client.SetExtraStore(nullptr);
    }

private:
    OcspClient& m_client;
    bool m_trust = false;
    bool m_extra = false;
};

} // namespace

// Rejects missing clients and stores before a path is built. When data is fetched, revOcspOrCrl
// insists on the CRL client but accepts a missing OCSP client.
void X509Chain::FindRevocationElementsCheckParams(const X509Certificate& cert, CrlClient* crlClient,
                                                  OcspClient* ocspClient)
{
    RequirePolicy("FindRevocationElementsCheckParams");
    const int mode = m_policy->GetRevocationMode();
    const bool fetch = m_policy->FetchesRevocationData();
    if ((mode == X509ChainPolicy::revCrl || mode == X509ChainPolicy::revOcspOrCrl) && fetch) {
        if (!m_pBuildCtx || !m_pBuildCtx->crls)
            Fail("FindRevocationElementsCheckParams: m_pBuildCtx->pCrls is NULL", 102, L"m_pBuildCtx->pCrls=NULL");
        if (!crlClient)
            Fail("FindRevocationElementsCheckParams: CRL client not set.", 102, L"pCrlClient=NULL");
    } else if (mode == X509ChainPolicy::revOcsp && fetch && !ocspClient) {
        Fail("FindRevocationElementsCheckParams: OCSP client not set.", 102, L"pOcspClient=NULL");
    }
    if (!cert.GetX509())
        Fail("FindRevocationElementsCheckParams: pCert->GetX509() is NULL", 102, L"pCert->GetX509()=NULL");
    if (m_policy->UsesSuppliedValidationData() && (!m_pBuildCtx || !m_pBuildCtx->store))
        Fail("FindRevocationElementsCheckParams: Trusted store not set.", 102, L"m_pBuildCtx->pTrustStore=NULL");
}

// Appends the path of cert to m_elements and gives a checked position either a CRL or an OCSP
// response, or throws. m_elements must be empty on entry, because position i of the path is later
// looked up as m_elements[i].
void X509Chain::FindRevocationElements(const X509Certificate& cert)
{
    RequirePolicy("FindRevocationElements");
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"FindRevocationElements");
    // Option 0 ends the search before a path is built, so m_elements stays as it is.
    if (m_policy->GetRevocationOption() == 0)
        return;
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"FindRevocationElements: PreferCrl=%ls, CheckRevocationThisUpdate=%ls, "
                        L"ForceGetCrlAfterTimeUsage=%ls",
                        YesNo(m_policy->GetPreferCrl()), YesNo(m_policy->GetCheckRevocationThisUpdate()),
                        YesNo(m_policy->GetForceGetCrlAfterTimeUsage()));
    FindRevocationElementsCheckParams(cert, m_policy->GetCrlClient(), m_policy->GetOcspClient());
    const CryptTime validationTime = m_validationTime;
    STACK_OF(X509)* path = BuildPath(cert);
    std::vector<X509Certificate> certs;
    // certs isn't changed after this loop, so the issuer pointers taken from it below stay valid.
    for (int i = 0; i < sk_X509_num(path); ++i) {
        certs.emplace_back(sk_X509_value(path, i), X509Share);
        m_elements.emplace_back(certs.back());
    }
    const int mode = m_policy->GetRevocationMode();
    const bool crlMode = mode == X509ChainPolicy::revCrl || mode == X509ChainPolicy::revOcspOrCrl;
    const bool supplied = m_policy->UsesSuppliedValidationData() && m_policy->GetExtraStore();
    const bool fetch = m_policy->FetchesRevocationData();
    const CryptTime now = static_cast<CryptTime>(std::time(nullptr));
    for (size_t i = 0; i < certs.size(); ++i) {
        const X509Certificate& current = certs[i];
        if (!IsCheckedPosition(static_cast<int>(i), current))
            continue;
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"FindRevocationElements: [%i] Certificate: %ls.", static_cast<int>(i),
                            current.GetSubjectString(kNamePrintFlags).c_str());
        // The issuer is the next certificate in the path, or the certificate itself for a
        // self-issued end. In leaf, CA, root, the leaf gets CA and the root gets root. A checked
        // certificate at the end that isn't self-issued fails with 101.
        const X509Certificate* issuer = nullptr;
        if (i + 1 < certs.size())
            issuer = &certs[i + 1];
        else if (current.IsSelfIssued())
            issuer = &current;
        if (!issuer)
            Fail("FindRevocationElements: pIssuer is NULL.", 101, L"pIssuer=NULL");
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"FindRevocationElements: [%i] Certificate issuer: %ls.", static_cast<int>(i),
                            issuer->GetSubjectString(kNamePrintFlags).c_str());
        // Current data is enough for a certificate that hasn't expired, unless one of the two
        // policy options asks for more. Otherwise the clients are asked for data belonging to a
        // given time.
        const bool wantsCurrent = !m_policy->GetCheckRevocationThisUpdate() &&
                                  !m_policy->GetForceGetCrlAfterTimeUsage() && current.GetNotAfter() >= now;
        X509Crl crl;
        bool stale = false;
        if (crlMode) {
            const CautionPeriod caution = m_policy->GetCautionPeriod(current.GetThumbprintString());
            // The caution period moves the moment that the CRL is matched against: validation time
            // 1000 with 3600 seconds gives 4600.
            const CryptTime checkTime = validationTime + caution.GetSeconds();
            if (!caution.IsZero() && m_logger.IsDebugEnabled())
                m_logger.DebugF(L"FindRevocationElements: Applying caution period Days:%d Hours:%d Minutes:%d Seconds:%d",
                                caution.days, caution.hours, caution.minutes, caution.seconds);
            if (supplied) {
                if (m_logger.IsDebugEnabled())
                    m_logger.Debug(L"FindRevocationElements: Try to find CRL in extra store ...");
                // An error in the supplied data is treated like an empty result, so the client can
                // still be asked.
                try {
                    crl = FindCrl(current, *issuer, checkTime, m_policy->GetExtraStore());
                } catch (const qelstd::QelException&) {
                    if (m_logger.IsErrorEnabled())
                        m_logger.Error(L"FindRevocationElements: Error while finding CRL in extra store.");
                    crl = X509Crl();
                }
            }
            if (fetch && !crl.GetX509Crl() && m_policy->GetCrlClient()) {
                if (m_logger.IsDebugEnabled())
                    m_logger.Debug(L"FindRevocationElements: Try to find CRL by client ...");
                CrlClient* client = m_policy->GetCrlClient();
                if (wantsCurrent) {
                    crl = client->GetCrl(current);
                    // stale marks a CRL that an OCSP response may replace. It stays false just for
                    // a preferred CRL whose next update lies after checkTime. The left side of the
                    // or is true without a CRL, so GetNextUpdate isn't called on an empty one.
                    if (mode == X509ChainPolicy::revOcspOrCrl)
                        stale = !(crl.GetX509Crl() && m_policy->GetPreferCrl()) || crl.GetNextUpdate() <= checkTime;
                } else {
                    if (m_logger.IsDebugEnabled())
                        m_logger.DebugF(L"FindRevocationElements: after time %s", LogTime(checkTime).c_str());
                    crl = client->GetCrl(current, checkTime, *issuer);
                    // With no CRL for the wanted time, the current one is kept as a fallback, and
                    // stale lets an OCSP response take its place.
                    if (!crl.GetX509Crl() && mode == X509ChainPolicy::revOcspOrCrl) {
                        crl = client->GetCrl(current);
                        stale = true;
                    }
                }
            }
            if (crl.GetX509Crl()) {
                // The list takes over this extra reference, while crl keeps its own. A push that
                // returns 0 or -1 has failed, and the reference is then freed here.
                X509_CRL* reference = crl.GetX509CrlRef();
                if (!reference || sk_X509_CRL_push(m_pBuildCtx->crls, reference) <= 0) {
                    X509_CRL_free(reference);
                    Fail("FindRevocationElements: sk_X509_CRL_push() failed.", 101, L"sk_X509_CRL_push()");
                }
                if (m_logger.IsDebugEnabled())
                    m_logger.DebugF(L"FindRevocationElements: Suitable CRL was found - Number:%s ThisUpdate:%s "
                                    L"NextUpdate:%s Issuer:%ls.",
                                    crl.GetCrlNumberString().c_str(), LogTime(crl.GetThisUpdate()).c_str(),
                                    LogTime(crl.GetNextUpdate()).c_str(), crl.GetIssuerString().c_str());
            } else if (mode == X509ChainPolicy::revCrl) {
                // In revCrl mode nothing else can answer, so the search ends here. In revOcspOrCrl
                // mode it goes on to OCSP.
                if (m_logger.IsWarningEnabled())
                    m_logger.WarningF(L"FindRevocationElements: Unable to obtain CRL. Certificate: %ls. Issuer: %ls. "
                                      L"Time: %s",
                                      current.GetSubjectString(kNamePrintFlags).c_str(),
                                      issuer->GetSubjectString(kNamePrintFlags).c_str(), LogTime(checkTime).c_str());
                ThrowCryptException(147, L"GetCrl()=NULL or GetCrl()->GetX509Crl()=NULL");
            } else if (m_logger.IsDebugEnabled()) {
                m_logger.DebugF(L"FindRevocationElements: Suitable CRL was not found. Certificate: %ls.",
                                current.GetSubjectString(kNamePrintFlags).c_str());
            }
        }
        const bool hasCrl = crl.GetX509Crl() != nullptr;
        std::unique_ptr<QelOcsp2Lib::OcspResponse> ocsp;
        // A CRL spares the OCSP lookup in revOcspOrCrl mode only if it was found, the policy
        // prefers CRLs and it isn't stale.
        if (mode == X509ChainPolicy::revOcsp ||
            (mode == X509ChainPolicy::revOcspOrCrl && (!hasCrl || !m_policy->GetPreferCrl() || stale))) {
            if (supplied) {
                if (m_logger.IsDebugEnabled())
                    m_logger.Debug(L"FindRevocationElements: Try to find OCSP response in extra store ...");
                try {
                    ocsp.reset(FindOcspResponse(current, *issuer, m_policy->GetExtraStore()));
                } catch (const qelstd::QelException&) {
                    if (m_logger.IsErrorEnabled())
                        m_logger.Error(L"FindRevocationElements: Error while finding OCSP response in extra store.");
                    ocsp.reset();
                }
            }
            if (fetch && !ocsp && m_policy->GetOcspClient()) {
                if (m_logger.IsDebugEnabled())
                    m_logger.Debug(L"FindRevocationElements: Try to find OCSP response by client ...");
                OcspClient* client = m_policy->GetOcspClient();
                // The loan lasts to the end of this block, which covers the requests and the check
                // of the answer.
                const LentStores lent(*client, *m_policy);
                // Logs and carries on. The missing response shows later, where it ends in 147 or
                // leaves the decision to the CRL.
                const auto report = [&](const char* family, const qelstd::QelException& e) {
                    if (!m_logger.IsErrorEnabled())
                        return;
                    const std::wstring description = e.GetErrorDescription();
                    m_logger.ErrorF(L"FindRevocationElements: Error while obtaining OCSP response (%s caught: "
                                    L"ErrorNumber = %d, Description = %ls, Message = %ls).",
                                    family, e.GetErrorNumber(),
                                    description.empty() ? L"<no description>" : description.c_str(),
                                    e.GetErrorMessage().empty() ? L"<no message>" : e.GetErrorMessage().c_str());
                };
                try {
                    if (wantsCurrent) {
                        ocsp.reset(client->GetOcspResponse(current, *issuer));
                    } else {
                        if (m_logger.IsDebugEnabled())
                            m_logger.DebugF(L"FindRevocationElements: after time %s", LogTime(validationTime).c_str());
                        ocsp.reset(client->GetOcspResponse(current, *issuer, validationTime));
                    }
                    // A fetched answer counts as one found among supplied
                    // data: it must name this certificate and its issuer
                    // and carry a signature that leads to a trust anchor.
                    if (ocsp) {
                        X509MemoryStore fetched;
                        fetched.AddOcspResponse(*ocsp);
                        // The fetched answer is dropped before the search, which may throw.
                        // Otherwise the handlers below would log the error and leave an unchecked
                        // response in ocsp.
                        ocsp.reset();
                        ocsp.reset(FindOcspResponse(current, *issuer, &fetched));
                        if (!ocsp && m_logger.IsErrorEnabled())
                            m_logger.Error(L"FindRevocationElements: OCSP response does not match the certificate.");
                    }
                } catch (const QelOcsp2Lib::OcspException& e) {
                    // This handler and the next must stand before the one for QelException, their
                    // base type, which would otherwise catch their exceptions first.
                    report("OcspException", e);
                } catch (const CryptException& e) {
                    report("CryptException", e);
                } catch (const qelstd::QelException& e) {
                    report("HttpException", e);
                }
            }
            if (ocsp && m_logger.IsDebugEnabled())
                m_logger.DebugF(L"FindRevocationElements: Suitable OCSP response was found - ProducedAt:%s Status:%s "
                                L"ResponderName:%ls",
                                LogTime(ocsp->GetProducedAt()).c_str(), ocsp->GetStatusText().c_str(),
                                ocsp->GetResponderName().c_str());
        }
        X509ChainElement& element = m_elements[i];
        bool useOcsp = false;
        // OCSP is the sole source here, by mode or for want of a CRL, so a missing response is
        // final.
        if (mode == X509ChainPolicy::revOcsp || (mode == X509ChainPolicy::revOcspOrCrl && !hasCrl)) {
            if (!ocsp) {
                if (m_logger.IsWarningEnabled())
                    m_logger.WarningF(L"FindRevocationElements: Unable to obtain OCSP. Certificate: %ls",
                                      current.GetSubjectString(kNamePrintFlags).c_str());
                ThrowCryptException(147, mode == X509ChainPolicy::revOcsp
                                             ? L"RevocationMode == revOcsp && pCurrOcsp == NULL"
                                             : L"RevocationMode == revOcspOrCrl && pCurrOcsp == NULL");
            }
            useOcsp = true;
        } else if (mode == X509ChainPolicy::revOcspOrCrl && ocsp) {
            // Both sources are at hand. A response that calls this serial number Unknown settles
            // nothing about revocation, so the CRL decides then, even a stale one.
            const std::string serial = current.GetSerialNumberStringDec();
            bool unknown = false;
            for (const QelOcsp2Lib::OcspSingleResponse& single : ocsp->GetSingleResponses())
                unknown = unknown || (single.GetCertificateSerialNumberDec() == serial &&
                                      single.GetCertificateStatus() == QelOcsp2Lib::OcspSingleResponse::Unknown);
            useOcsp = !unknown && (ocsp->GetProducedAt() < crl.GetThisUpdate() || stale);
        }
        if (useOcsp) {
            element.SetOcspResponse(*ocsp);
            if (m_logger.IsDebugEnabled())
                m_logger.DebugF(L"FindRevocationElements: For certificate %ls will be used OCSP for revocation.",
                                current.GetSubjectString(kNamePrintFlags).c_str());
        } else {
            // Every mode without an OCSP answer relies on a CRL, also one
            // that names no source at all.
            if (!hasCrl) {
                if (m_logger.IsWarningEnabled())
                    m_logger.WarningF(L"FindRevocationElements: Unable to obtain CRL. Certificate: %ls",
                                      current.GetSubjectString(kNamePrintFlags).c_str());
                ThrowCryptException(147, L"pCurrCrl == NULL");
            }
            if (m_logger.IsDebugEnabled())
                m_logger.DebugF(L"FindRevocationElements: For certificate %ls will be used CRL for revocation.",
                                current.GetSubjectString(kNamePrintFlags).c_str());
            // Reached with the CRL as the one source for this element, even if an OCSP response
            // was found too.
            element.SetCrl(crl);
        }
    }
}

// Returns the newest CRL in store that names issuer, was issued within the validity of cert and
// reaches checkTime; the result is empty if there is none.
X509Crl X509Chain::FindCrl(const X509Certificate& cert, const X509Certificate& issuer, CryptTime checkTime,
                           X509Store* store) const
{
    RequirePolicy("FindCrl");
    if (!store)
        Fail("FindCrl: pStore is NULL", 102, L"pStore=NULL");
    const qelstd::QelVector<X509Crl> crls = store->GetCrls();
    if (crls.empty()) {
        if (m_logger.IsWarningEnabled())
            m_logger.Warning(L"FindCrl: No CRLs in extra store.");
        return X509Crl();
    }
    // Tested after the empty store, so an issuer without a certificate is an error only when there
    // are CRLs to match.
    if (!issuer.GetX509())
        Fail("FindCrl: pIssuer is NULL", 102, L"pIssuer=NULL");
    // Of the suitable CRLs the newest one decides, whatever the store's
    // order: an older CRL must not hide a revocation a newer one lists.
    const X509Crl* newest = nullptr;
    for (const X509Crl& crl : crls) {
        if (!crl.GetX509Crl())
            Fail("FindCrl: crlNext.GetX509Crl() is NULL", 101, L"crlNext.GetX509Crl()=NULL");
        // With nextUpdate as the reference and checkTime 1000, a CRL with 1000 passes and one with
        // 999 doesn't. thisUpdate must also lie strictly inside the certificate's validity.
        const CryptTime reference = m_policy->GetCheckRevocationThisUpdate() ? crl.GetThisUpdate() : crl.GetNextUpdate();
        if (reference >= checkTime && crl.GetIssuer() == issuer.GetSubjectName() &&
            cert.GetNotBefore() < crl.GetThisUpdate() && crl.GetThisUpdate() < cert.GetNotAfter() &&
            (!newest || IsNewerCrl(crl, *newest)))
            newest = &crl;
    }
    // newest points into the local vector, so a copy is returned.
    return newest ? *newest : X509Crl();
}

// Finds the first response with an entry for cert and issuer, has it verified against the trust
// store's certificates and returns a copy that the caller owns, or null if none matches. An
// unreadable response throws, even if a later one would match.
QelOcsp2Lib::OcspResponse* X509Chain::FindOcspResponse(const X509Certificate& cert, const X509Certificate& issuer,
                                                       X509Store* store) const
{
    if (!cert.GetX509())
        Fail("FindOcspResponse: Bad parameter - cert.GetX509() is null", 102, L"cert.GetX509()=NULL");
    if (!issuer.GetX509())
        Fail("FindOcspResponse: Bad parameter - issuer.GetX509() is null", 102, L"issuer.GetX509()=NULL");
    if (!store)
        Fail("FindOcspResponse: Bad parameter - pStore is null", 102, L"pStore=NULL");
    const qelstd::QelVector<QelOcsp2Lib::OcspResponse> responses = store->GetOcspResponses();
    if (responses.empty()) {
        if (m_logger.IsWarningEnabled())
            m_logger.Warning(L"FindOcspResponse: No OCSP response in extra store.");
        return nullptr;
    }
    // Identifiers of (cert, issuer), one per digest met, for the whole call.
    struct Ids {
        // An identifier holds hashes of the issuer made with the digest the responder chose, so
        // comparing needs one built with that same digest. The destructor frees them also when
        // Fail throws.
        std::map<const EVP_MD*, OCSP_CERTID*> byDigest;
        OCSP_BASICRESP* basic = nullptr;
        ~Ids()
        {
            for (auto& entry : byDigest)
                OCSP_CERTID_free(entry.second);
            OCSP_BASICRESP_free(basic);
        }
    } ids;
    for (const QelOcsp2Lib::OcspResponse& response : responses) {
        const std::vector<unsigned char> der = response.GetBasicResponse();
        const unsigned char* p = der.data();
        // Releases the response of the previous round before its pointer is overwritten; on the
        // first round it is null.
        OCSP_BASICRESP_free(ids.basic);
        // d2i_OCSP_BASICRESP moves p forward, which is why a separate pointer is passed. Empty
        // data gives null and so ends in 109.
        ids.basic = der.empty() ? nullptr : d2i_OCSP_BASICRESP(nullptr, &p, static_cast<long>(der.size()));
        if (!ids.basic)
            Fail("FindOcspResponse: Error d2i_OCSP_BASICRESP", 109, L"");
        for (int j = 0; j < OCSP_resp_count(ids.basic); ++j) {
            OCSP_SINGLERESP* single = OCSP_resp_get0(ids.basic, j);
            if (!single)
                Fail("FindOcspResponse: Error OCSP_resp_get0", 101, L"");
            const OCSP_CERTID* id = OCSP_SINGLERESP_get0_id(single);
            ASN1_OBJECT* hashAlgorithm = nullptr;
            // hashAlgorithm points into id and must not be freed.
            OCSP_id_get0_info(nullptr, &hashAlgorithm, nullptr, nullptr, const_cast<OCSP_CERTID*>(id));
            const EVP_MD* digest = hashAlgorithm ? EVP_get_digestbyobj(hashAlgorithm) : nullptr;
            if (!digest)
                Fail("FindOcspResponse: Error in EVP_get_digestbyobj", 101, L"");
            // The reference reaches into the map: the first use of a digest inserts a null, which
            // is then filled, and later entries with that digest reuse it.
            OCSP_CERTID*& mine = ids.byDigest[digest];
            if (!mine)
                mine = OCSP_cert_to_id(digest, cert.GetX509(), issuer.GetX509());
            if (!mine)
                Fail("FindOcspResponse: Error in OCSP_cert_to_id", 101, L"");
            // 0 means equal: same digest, issuer name hash, issuer key hash and serial number. The
            // first match decides, and later responses aren't looked at.
            if (OCSP_id_cmp(mine, id) == 0) {
                std::vector<QelOcsp2Lib::OcspCertificate> anchors;
                LoadCertificatesFromTrustStore(anchors);
                response.Verify(anchors);
                return new QelOcsp2Lib::OcspResponse(response);
            }
        }
    }
    return nullptr;
}

} // namespace QelCrypt2Lib

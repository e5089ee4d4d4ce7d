/*
 * Validates a certificate with OpenSSL under the attached policy and records the resulting chain.
 * Build checks its inputs, sets up the context in m_pBuildCtx, solves and cleans up, in that
 * order, since each step relies on the one before. Solving first searches for revocation data,
 * then runs the full verification with the callbacks installed, and last fills and checks the
 * elements. BuildPathAtTime is the shorter route: it finds a path without CRL checks and leaves
 * the context alive for its caller. OpenSSL's verification failures are thrown with the code and
 * text from MapVerifyError.
 */
#include "X509ChainBuildContext.h"
#include "crypt2/CryptException.h"
#include "LogTime.h"
#include "crypt2/CryptText.h"
#include "crypt2/X509Chain.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace QelCrypt2Lib {
// Runs before BuildCheckParams, so neither the policy nor the X509 can be taken for granted here.
void X509Chain::LogBuildStart(const wchar_t* name, const X509Certificate& cert) const
{
    if (m_logger.IsInfoEnabled())
        m_logger.InfoF(L"%ls(Cert:%ls CertSN:%s CertIssuer:%ls)", name, cert.GetSubjectString(kNamePrintFlags).c_str(),
                       cert.GetX509() ? cert.GetSerialNumberStringDec().c_str() : "",
                       cert.GetIssuerString(kNamePrintFlags).c_str());
    if (!m_policy || !m_logger.IsDebugEnabled())
        return;
    m_logger.DebugF(L"X509ChainPolicy: RevocationOption=%d", m_policy->GetRevocationOption());
    m_logger.DebugF(L"X509ChainPolicy: RevocationMode=%d", m_policy->GetRevocationMode());
    const CautionPeriod& d = m_policy->GetDefaultCautionPeriod();
    m_logger.DebugF(L"X509ChainPolicy: DefaultCautionPeriod(Days:Hours:Minutes:Seconds)=%d:%d:%d:%d", d.days, d.hours,
                    d.minutes, d.seconds);
    for (const CautionPeriodIssuer& c : m_policy->GetCautionPeriods())
        m_logger.DebugF(L"X509ChainPolicy: CautionPeriod for issuer %ls (Days:Hours:Minutes:Seconds)=%d:%d:%d:%d",
                        ConvertToWide(c.key, "char").c_str(), c.period.days, c.period.hours, c.period.minutes,
                        c.period.seconds);
}

// A time of 0 means now. The first failure is also kept in m_innerException for later retrieval;
// one that is already set is not overwritten until Reset clears it.
void X509Chain::Build(const X509Certificate& cert, CryptTime time)
{
    try {
        LogBuildStart(L"Build", cert);
        m_validationTime = time != 0 ? time : static_cast<CryptTime>(std::time(nullptr));
        BuildCheckParams(cert);
        BuildInitializeCtx(cert);
        BuildSolve(cert);
        BuildCleanupCtx();
    } catch (...) {
        if (!m_innerException.IsSet())
            CaptureInnerException(m_innerException);
        throw;
    }
}

// A missing policy or certificate throws, whereas a missing client is merely logged and the build
// goes on. In mode revOcspOrCrl both warnings can appear.
void X509Chain::BuildCheckParams(const X509Certificate& cert)
{
    RequirePolicy("BuildCheckParams");
    if (!cert.GetX509())
        Fail("BuildCheckParams: cert.GetX509() is NULL", 102, L"cert.GetX509()=NULL");
    if (m_policy->GetRevocationOption() != 0 && m_policy->FetchesRevocationData() && m_logger.IsWarningEnabled()) {
        const int mode = m_policy->GetRevocationMode();
        if ((mode == X509ChainPolicy::revCrl || mode == X509ChainPolicy::revOcspOrCrl) && !m_policy->GetCrlClient())
            m_logger.Warning(L"BuildCheckParams: CRL client not set.");
        if ((mode == X509ChainPolicy::revOcsp || mode == X509ChainPolicy::revOcspOrCrl) && !m_policy->GetOcspClient())
            m_logger.Warning(L"BuildCheckParams: Ocsp client not set.");
    }
}

void X509Chain::BuildInitializeCtx(const X509Certificate& cert)
{
    (void)cert;
    if (m_pBuildCtx)
        BuildCleanupCtx();
    // Stored in the member before it is filled, so that BuildCleanupCtx can free whatever was
    // created if a later step throws.
    m_pBuildCtx = new X509ChainBuildContext();
    if (m_policy->UsesSuppliedValidationData()) {
        X509Store* trust = m_policy->GetTrustStore();
        if (!trust)
            Fail("BuildInitializeCtx: Trusted store not set.", 102, L"m_policy->GetTrustStore()=NULL");
        m_pBuildCtx->store = X509_STORE_new();
        if (!m_pBuildCtx->store)
            Fail("BuildInitializeCtx: TrustStore is null.", 101, L"pX509Store=NULL");
        for (const X509Certificate& anchor : trust->GetCertificates()) {
            if (!anchor.GetX509())
                Fail("BuildInitializeCtx: Trusted certificate is NULL.", 101, L"certNext.GetX509()=NULL");
            // The store takes its own reference, so the certificates may outlive the list they
            // come from.
            X509_STORE_add_cert(m_pBuildCtx->store, anchor.GetX509());
        }
        // Drops whatever adding the anchors has queued, so that it does not show up as the cause
        // of a later error.
        ERR_clear_error();
        m_pBuildCtx->trustCertificates = GetCertificates(trust);
        // The result stays null for an empty extra store, which X509_STORE_CTX_init accepts as no
        // untrusted certificates.
        if (m_policy->GetExtraStore())
            m_pBuildCtx->extraCertificates = GetCertificates(m_policy->GetExtraStore());
    } else {
        m_pBuildCtx->store = X509_STORE_new();
    }
    if (!m_pBuildCtx->store)
        Fail("BuildInitializeCtx: TrustStore is null.", 101, L"m_pBuildCtx->pTrustStore=NULL");
    m_pBuildCtx->storeContext = X509_STORE_CTX_new();
    if (!m_pBuildCtx->storeContext)
        Fail("BuildInitializeCtx: Unable to create store context.", 101, L"pStoreCtx=NULL");
    m_pBuildCtx->crls = sk_X509_CRL_new_null();
    if (!m_pBuildCtx->crls)
        Fail("BuildInitializeCtx: Unable to create CRL list.", 104, L"pCrls=NULL");
}

// The returned chain belongs to the store context: callers must not free it, and it is gone after
// the next cleanup of that context. No CRL flags are set here, so a path found this way says
// nothing about revocation.
STACK_OF(X509) * X509Chain::BuildPath(const X509Certificate& cert)
{
    // A set-up that failed half-way leaves a context without its store.
    if (!m_pBuildCtx || !m_pBuildCtx->storeContext || !m_pBuildCtx->store)
        Fail("BuildPath: m_pBuildCtx is NULL.", 101, L"m_pBuildCtx=NULL");
    X509_STORE_CTX* ctx = m_pBuildCtx->storeContext;
    // The context may have served an earlier verification; initializing it again without this
    // would leak that state.
    X509_STORE_CTX_cleanup(ctx);
    if (!X509_STORE_CTX_init(ctx, m_pBuildCtx->store, cert.GetX509(), m_pBuildCtx->extraCertificates))
        Fail("BuildPath: Unable to initialize store context.", 101, L"X509_STORE_CTX_init() failed");
    // Also makes OpenSSL judge validity at this time instead of the current one.
    X509_STORE_CTX_set_time(ctx, 0, static_cast<time_t>(m_validationTime));
    // OpenSSL knows no purpose -1, so that call fails and leaves the purpose unset. The error it
    // queues is removed by the next line.
    X509_STORE_CTX_set_purpose(ctx, UsePolicyPurpose(cert) ? m_policy->GetPurpose() : -1);
    ERR_clear_error();
    if (X509_verify_cert(ctx) > 0) {
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
        if (!chain)
            Fail("BuildPath: X509_STORE_CTX_get_chain() failed.", 117, L"");
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"BuildPath: Chain length: %i.", sk_X509_num(chain));
        return chain;
    }
    std::wstring text;
    // For example, X509_V_ERR_CERT_REVOKED arrives here as 149 with OpenSSL's own description in
    // `text`.
    const int number = MapVerifyError(X509_STORE_CTX_get_error(ctx), text);
    if (m_logger.IsErrorEnabled())
        m_logger.ErrorF(L"BuildPath: X509_verify_cert() failed. %ls", text.c_str());
    ERR_clear_error();
    ThrowCryptException(number, text);
}

// On success the context is left in place because the returned chain lives in it; BuildCleanupCtx
// must wait until the caller has finished with the chain. On failure nothing is returned, so the
// context is freed at once.
STACK_OF(X509) * X509Chain::BuildPathAtTime(const X509Certificate& cert, CryptTime time)
{
    try {
        BuildCheckParams(cert);
        m_validationTime = time != 0 ? time : static_cast<CryptTime>(std::time(nullptr));
        BuildInitializeCtx(cert);
        return BuildPath(cert);
    } catch (...) {
        BuildCleanupCtx();
        throw;
    }
}

void X509Chain::BuildSolve(const X509Certificate& cert)
{
    RequirePolicy("BuildSolve");
    try {
        if (m_logger.IsDebugEnabled())
            m_logger.Debug(L"BuildSolve");
        // Keeps a repeated build from appending to the elements of the previous one.
        m_elements.clear();
        // Has to come before the context is initialized for the final verification, which starts
        // from a cleaned context with the CRL callbacks on the store.
        FindRevocationElements(cert);

        // Without revocation search nothing has looked at the context yet.
        if (!m_pBuildCtx || !m_pBuildCtx->storeContext || !m_pBuildCtx->store)
            Fail("BuildSolve: Unable to initialize store context.", 101, L"X509_STORE_CTX_init() failed");
        X509_STORE_CTX* ctx = m_pBuildCtx->storeContext;
        X509_STORE_CTX_cleanup(ctx);
        // OpenSSL 3 takes the CRL callbacks from the store at init time.
        X509_STORE_set_lookup_crls(m_pBuildCtx->store, LookupCrlsCallback);
        X509_STORE_set_cert_crl(m_pBuildCtx->store, CertCrlCallback);
        if (X509_STORE_CTX_init(ctx, m_pBuildCtx->store, cert.GetX509(), m_pBuildCtx->extraCertificates) != 1)
            Fail("BuildSolve: Unable to initialize store context.", 101, L"X509_STORE_CTX_init() failed");
        // Attached after X509_STORE_CTX_init, which resets the application data. The build context
        // owns the record, and the callbacks reach it through the store context.
        m_pBuildCtx->verifyData = new QelVerifyData();
        X509_STORE_CTX_set_app_data(ctx, m_pBuildCtx->verifyData);

        const int mode = m_policy->GetRevocationMode();
        const int option = m_policy->GetRevocationOption();
        const bool crlMode = mode == X509ChainPolicy::revCrl || mode == X509ChainPolicy::revOcspOrCrl;
        unsigned long flags = 0;
        // CRL_CHECK alone covers the end certificate; CRL_CHECK_ALL extends it to the chain and
        // has no effect without CRL_CHECK. So revCrl with option 1 sets the first flag, with
        // option 2 both, and a pure OCSP mode sets neither.
        if (crlMode && option == 1)
            flags = X509_V_FLAG_CRL_CHECK;
        else if (crlMode && option >= 2)
            flags = X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
        if (param) {
            // The policy flags are added to the CRL flags, and all of them reach OpenSSL in the
            // single set_flags call below.
            if (m_policy->GetPolicyCheck() || m_policy->GetRequireExplicitPolicy() || m_policy->GetInhibitAnyPolicy())
                flags |= X509_V_FLAG_POLICY_CHECK;
            if (m_policy->GetRequireExplicitPolicy())
                flags |= X509_V_FLAG_EXPLICIT_POLICY;
            if (m_policy->GetInhibitPolicyMapping())
                flags |= X509_V_FLAG_INHIBIT_MAP;
            if (m_policy->GetInhibitAnyPolicy())
                flags |= X509_V_FLAG_INHIBIT_ANY;
            for (const std::string& oid : m_policy->GetAcceptablePolicies()) {
                ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 0);
                // add0 takes ownership of the object on success, so it is freed here on failure
                // only. If the OID could not be parsed, the object is null and the free does
                // nothing.
                if (!object || !X509_VERIFY_PARAM_add0_policy(param, object)) {
                    ASN1_OBJECT_free(object);
                    Fail("BuildSolve: X509_VERIFY_PARAM_add0_policy failed.", 101, L"X509_VERIFY_PARAM_add0_policy()");
                }
            }
            // A negative length keeps OpenSSL's default depth; 0 is a real limit and is passed on.
            if (m_policy->GetMaxPathLength() >= 0)
                X509_VERIFY_PARAM_set_depth(param, m_policy->GetMaxPathLength());
            // set_time switches on a flag of its own in `param`. The set_flags call that follows
            // adds to the existing flags and so does not undo it.
            X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(m_validationTime));
            X509_VERIFY_PARAM_set_flags(param, flags);
        }
        // Lent to the record, while the build context remains the owner. Outside the CRL modes
        // suppliedCrls stays null.
        if (m_pBuildCtx->crls && crlMode)
            m_pBuildCtx->verifyData->suppliedCrls = m_pBuildCtx->crls;
        X509_STORE_CTX_set_purpose(ctx, UsePolicyPurpose(cert) ? m_policy->GetPurpose() : -1);
        // Set after initialization, which would otherwise replace it with the store's callback.
        X509_STORE_CTX_set_verify_cb(ctx, VerifyCallback);
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"BuildSolve: X509_verify_cert(VerifyTime(UTC)=%s Flags:%d)", LogTime(m_validationTime).c_str(),
                            static_cast<int>(flags));
        ERR_clear_error();
        // Counts 0 (not verified) and negative values (internal error) alike as failure.
        if (X509_verify_cert(ctx) != 1) {
            std::wstring text;
            const int number = MapVerifyError(X509_STORE_CTX_get_error(ctx), text);
            if (m_logger.IsErrorEnabled())
                m_logger.ErrorF(L"BuildSolve: X509_verify_cert() failed. %ls", text.c_str());
            ERR_clear_error();
            ThrowCryptException(number, text);
        }
        // Needs the context still alive, because the verified chain belongs to it; Build cleans up
        // after BuildSolve has returned. The elements are filled first and then checked.
        UpdateChainElemens(ctx);
        VerifyChainElements(ctx, m_validationTime);
    } catch (...) {
        BuildCleanupCtx();
        throw;
    }
}

// Copes with a half-finished set-up: OpenSSL's free functions and delete accept null, so only the
// application data call needs a test. The store context goes before the record and the store it
// points to. Setting the member to null at the end makes a second call harmless, which happens
// when a failed BuildSolve has cleaned up and the destructor runs later.
void X509Chain::BuildCleanupCtx()
{
    if (!m_pBuildCtx)
        return;
    sk_X509_pop_free(m_pBuildCtx->extraCertificates, X509_free);
    sk_X509_pop_free(m_pBuildCtx->trustCertificates, X509_free);
    sk_X509_CRL_pop_free(m_pBuildCtx->crls, X509_CRL_free);
    if (m_pBuildCtx->storeContext) {
        X509_STORE_CTX_set_app_data(m_pBuildCtx->storeContext, nullptr);
        X509_STORE_CTX_free(m_pBuildCtx->storeContext);
    }
    delete m_pBuildCtx->verifyData;
    X509_STORE_free(m_pBuildCtx->store);
    delete m_pBuildCtx;
    m_pBuildCtx = nullptr;
}

} // namespace QelCrypt2Lib

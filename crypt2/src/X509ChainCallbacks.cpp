/*
 * Ties OpenSSL's path verification into the chain build and then carries its findings over to the
 * chain elements. The callbacks share a QelVerifyData from the store context: supplied CRLs go in,
 * and the CRLs used and CRL errors met come out, keyed by error depth, which is also the index in
 * the verified chain. Revocation and CRL errors are thus put off rather than ending the
 * verification. UpdateChainElemens picks the revocation data for the elements from that record,
 * and VerifyChainElements, which needs elements that match the chain, then judges them.
 */
#include "X509ChainBuildContext.h"
#include "crypt2/CryptException.h"
#include "crypt2/X509Chain.h"

#include <openssl/x509v3.h>

namespace QelCrypt2Lib {
namespace {

QelVerifyData* VerifyData(const X509_STORE_CTX* ctx)
{
    return static_cast<QelVerifyData*>(X509_STORE_CTX_get_app_data(const_cast<X509_STORE_CTX*>(ctx)));
}

// Sets the error and lets the verify callback decide: 1 to go on.
int Refer(X509_STORE_CTX* ctx, int error)
{
    // The error must be set first, because the verify callback reads it from ctx. Without a
    // callback the answer is 0 and the error stands.
    X509_STORE_CTX_set_error(ctx, error);
    X509_STORE_CTX_verify_cb verify = X509_STORE_CTX_get_verify_cb(ctx);
    return verify ? verify(0, ctx) : 0;
}

// A critical extension OpenSSL does not handle, on the CRL or an entry.
bool HasUnhandledCriticalExtension(const X509_CRL* crl)
{
    for (int i = 0; i < X509_CRL_get_ext_count(crl); ++i) {
        X509_EXTENSION* ext = X509_CRL_get_ext(crl, i);
        const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
        if (X509_EXTENSION_get_critical(ext) && nid != NID_issuing_distribution_point &&
            nid != NID_authority_key_identifier && nid != NID_delta_crl)
            return true;
    }
    // A CRL with no entries gives a null stack, whose count is -1, so the loop is skipped.
    STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl));
    for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
        const X509_REVOKED* entry = sk_X509_REVOKED_value(entries, i);
        for (int j = 0; j < X509_REVOKED_get_ext_count(entry); ++j) {
            X509_EXTENSION* ext = X509_REVOKED_get_ext(entry, j);
            if (X509_EXTENSION_get_critical(ext) &&
                OBJ_obj2nid(X509_EXTENSION_get_object(ext)) != NID_certificate_issuer)
                return true;
        }
    }
    return false;
}

} // namespace

// Hands OpenSSL the supplied CRLs that carry issuerName and were issued within the validity of the
// current certificate. The caller owns the returned stack; it is empty when nothing matches, and
// null without verify data or a current certificate.
STACK_OF(X509_CRL) * LookupCrlsCallback(const X509_STORE_CTX* ctx, const X509_NAME* issuerName)
{
    QelVerifyData* data = VerifyData(ctx);
    if (!data)
        return nullptr;
    X509* current = X509_STORE_CTX_get_current_cert(ctx);
    if (!current)
        return nullptr;
    const ASN1_TIME* notBefore = X509_get0_notBefore(current);
    const ASN1_TIME* notAfter = X509_get0_notAfter(current);
    STACK_OF(X509_CRL)* out = sk_X509_CRL_new_null();
    if (!out)
        return nullptr;
    for (int i = 0; i < sk_X509_CRL_num(data->suppliedCrls); ++i) {
        X509_CRL* crl = sk_X509_CRL_value(data->suppliedCrls, i);
        if (X509_NAME_cmp(X509_CRL_get_issuer(crl), issuerName) != 0)
            continue;
        const ASN1_TIME* lastUpdate = X509_CRL_get0_lastUpdate(crl);
        // The start is exclusive and the end inclusive. For a certificate valid from 10:00 to
        // 18:00, a CRL with lastUpdate 10:00 is skipped and one with 18:00 is kept.
        if (ASN1_TIME_compare(lastUpdate, notBefore) <= 0 || ASN1_TIME_compare(lastUpdate, notAfter) > 0)
            continue;
        // The stack needs a reference of its own, since freeing it with its contents would
        // otherwise release CRLs that suppliedCrls still holds.
        if (X509_CRL_up_ref(crl) != 1 || !sk_X509_CRL_push(out, crl)) {
            sk_X509_CRL_pop_free(out, X509_CRL_free);
            return nullptr;
        }
    }
    return out;
}

// Checks one CRL for one certificate with OpenSSL's three answers: 0 stops, 1 goes on and 2
// reports a removeFromCRL entry. Findings go through Refer, so the installed verify callback has
// the last word on them.
int CertCrlCallback(X509_STORE_CTX* ctx, X509_CRL* crl, X509* x509)
{
    QelVerifyData* data = VerifyData(ctx);
    // No reference is taken here. UpdateChainElemens later uses the first CRL recorded for a
    // depth, so recording comes before the checks below can return.
    if (data)
        data->usedCrls[X509_STORE_CTX_get_error_depth(ctx)].push_back(crl);
    else if (!Refer(ctx, X509_V_ERR_APPLICATION_VERIFICATION))
        return 0;
    const X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    // Without parameters the flags are 0: critical extensions are still examined, and a revocation
    // counts whatever its date.
    const unsigned long flags = param ? X509_VERIFY_PARAM_get_flags(param) : 0;
    if (!(flags & X509_V_FLAG_IGNORE_CRITICAL) && HasUnhandledCriticalExtension(crl) &&
        !Refer(ctx, X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION))
        return 0;
    X509_REVOKED* revoked = nullptr;
    if (X509_CRL_get0_by_cert(crl, &revoked, x509) == 0 || !revoked)
        return 1;
    // removeFromCRL: OpenSSL may go on; the element check judges it.
    int critical = 0;
    ASN1_ENUMERATED* reason =
        static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(revoked, NID_crl_reason, &critical, nullptr));
    // A missing reason becomes -1, which no reason code uses, so it can't be taken for
    // removeFromCRL.
    const long reasonCode = reason ? ASN1_ENUMERATED_get(reason) : -1;
    ASN1_ENUMERATED_free(reason);
    if (reasonCode == CRL_REASON_REMOVE_FROM_CRL)
        return 2;
    if (flags & X509_V_FLAG_USE_CHECK_TIME) {
        const time_t checkTime = X509_VERIFY_PARAM_get_time(param);
        // X509_cmp_time gives 1 for a later date, -1 for an earlier or equal one and 0 for one it
        // can't read. Revoked at 12:00 and checked for 11:00 gives 1 and passes; checked for 12:00
        // gives -1 and counts as revoked.
        const int cmp = X509_cmp_time(X509_REVOKED_get0_revocationDate(revoked), const_cast<time_t*>(&checkTime));
        if (cmp == 0)
            return Refer(ctx, X509_V_ERR_APPLICATION_VERIFICATION) ? 1 : 0;
        if (cmp > 0)
            return 1; // revoked after the check time
    }
    return Refer(ctx, X509_V_ERR_CERT_REVOKED) ? 1 : 0;
}

// Lets verification run on past revocation and CRL errors, so that a complete chain is there for
// the element checks. Errors met with no CRL at hand keep the verdict that OpenSSL passed in ok.
int VerifyCallback(int ok, X509_STORE_CTX* ctx)
{
    const int error = X509_STORE_CTX_get_error(ctx);
    if (error == X509_V_ERR_UNABLE_TO_GET_CRL || error == X509_V_ERR_CERT_REVOKED) {
        // Cleared so that a missing CRL or a revoked certificate doesn't remain as the result.
        // UpdateChainElemens notices a missing CRL by itself and fails with 147 if the mode needs
        // it.
        X509_STORE_CTX_set_error(ctx, X509_V_OK);
        return 1;
    }
    if (error == X509_V_ERR_CRL_NOT_YET_VALID || error == X509_V_ERR_CRL_HAS_EXPIRED)
        return 1;
    QelVerifyData* data = VerifyData(ctx);
    // Other errors raised while a CRL is being checked are kept under the certificate's depth;
    // VerifyChainElements reports the first one if that position relies on its CRL.
    if (!ok && X509_STORE_CTX_get0_current_crl(ctx) && data) {
        data->crlErrors[X509_STORE_CTX_get_error_depth(ctx)].push_back(error);
        return 1;
    }
    return ok;
}

// Picks the revocation data for the chain positions and passes it to UpdateChainElement. Positions
// that IsCheckedPosition turns down get neither a CRL nor an OCSP response.
void X509Chain::UpdateChainElemens(X509_STORE_CTX* ctx)
{
    RequirePolicy("UpdateChainElemens");
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
    if (!chain)
        Fail("UpdateChainElemens: X509_STORE_CTX_get_chain() failed.", 117, L"");
    QelVerifyData* data = VerifyData(ctx);
    if (!data)
        Fail("UpdateChainElemens: Can't get QelVerifyData structure from X509_STORE_CTX.", 101, L"verifyData=NULL");
    const int mode = m_policy->GetRevocationMode();
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        X509* x509 = sk_X509_value(chain, i);
        if (!x509)
            Fail("UpdateChainElemens: pX509 is NULL.", 101, L"pX509=NULL");
        X509_CRL* crl = nullptr;
        const QelOcsp2Lib::OcspResponse* ocsp = nullptr;
        if (IsCheckedPosition(i, X509Certificate(x509, X509Share))) {
            if (mode == X509ChainPolicy::revCrl || mode == X509ChainPolicy::revOcspOrCrl) {
                const auto used = data->usedCrls.find(i);
                if (used != data->usedCrls.end() && !used->second.empty())
                    crl = used->second.front();
            }
            if (mode == X509ChainPolicy::revOcsp || mode == X509ChainPolicy::revOcspOrCrl) {
                // Matched by certificate and not by index, so the order of m_elements doesn't
                // matter here.
                for (const X509ChainElement& element : m_elements) {
                    if (element.GetOcspResponse() && element.GetCertificate().GetX509() &&
                        X509_cmp(element.GetCertificate().GetX509(), x509) == 0) {
                        ocsp = element.GetOcspResponse();
                        crl = nullptr; // OCSP wins
                        break;
                    }
                }
            }
            if (mode == X509ChainPolicy::revOcsp && !ocsp)
                Fail("UpdateChainElemens: Unable to obtain OCSP.", 147, L"pOcspResp=NULL");
            if (mode == X509ChainPolicy::revOcspOrCrl && !ocsp && !crl)
                Fail("UpdateChainElemens: Unable to obtain OCSP or CRL.", 147, L"pOcspResp=NULL && pX509Crl=NULL");
            if (mode == X509ChainPolicy::revCrl && !crl)
                Fail("UpdateChainElemens: Unable to obtain CRL.", 147, L"pX509Crl=NULL");
        }
        // The response may live in the element it updates: copy it first.
        std::unique_ptr<QelOcsp2Lib::OcspResponse> copy(ocsp ? new QelOcsp2Lib::OcspResponse(*ocsp) : nullptr);
        UpdateChainElement(x509, crl, copy.get());
    }
}

// Expects m_elements to match the verified chain one to one, in length and order, and throws at
// the first mismatch or failed check. Outside revCrl mode an OCSP response that is present
// decides, and the CRL is left aside.
void X509Chain::VerifyChainElements(X509_STORE_CTX* ctx, CryptTime time)
{
    RequirePolicy("VerifyChainElements");
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx);
    if (!chain)
        Fail("VerifyChainElements: X509_STORE_CTX_get_chain() failed.", 101, L"pChain=NULL");
    QelVerifyData* data = VerifyData(ctx);
    if (!data)
        Fail("VerifyChainElements: Can't get QelVerifyData structure from X509_STORE_CTX.", 101, L"verifyData=NULL");
    if (m_elements.size() != static_cast<size_t>(sk_X509_num(chain)))
        Fail("VerifyChainElements: Counting chain elements failed.", 117, L"elements.size!=chain.size");
    const int mode = m_policy->GetRevocationMode();
    for (int i = 0; i < sk_X509_num(chain); ++i) {
        X509* x509 = sk_X509_value(chain, i);
        const X509ChainElement& element = m_elements[static_cast<size_t>(i)];
        if (!x509)
            Fail("VerifyChainElements: pX509 is NULL.", 101, L"pX509=NULL");
        if (!element.GetCertificate().GetX509())
            Fail("VerifyChainElements: pX509Elem is NULL.", 101, L"pX509Elem=NULL");
        if (X509_cmp(x509, element.GetCertificate().GetX509()) != 0)
            Fail("VerifyChainElements: X509_cmp() failed.", 117, L"pX509!=pX509Elem");
        if (!IsCheckedPosition(i, element.GetCertificate()))
            continue;
        const bool hasOcsp = element.GetOcspResponse() != nullptr;
        const bool hasCrl = element.GetCrl().GetX509Crl() != nullptr;
        if (mode == X509ChainPolicy::revOcsp && !hasOcsp)
            Fail("VerifyChainElements: OCSP response not present.", 147, L"");
        if (mode == X509ChainPolicy::revCrl && !hasCrl)
            Fail("VerifyChainElements: CRL response not present.", 147, L"");
        if (mode == X509ChainPolicy::revOcspOrCrl && !hasOcsp && !hasCrl)
            Fail("VerifyChainElements: OCSP response neither CRL not present.", 147, L"");
        const CautionPeriod caution = m_policy->GetCautionPeriod(element.GetCertificate().GetThumbprintString());
        if ((mode == X509ChainPolicy::revOcsp || mode == X509ChainPolicy::revOcspOrCrl) && hasOcsp) {
            if (m_policy->GetOcspVerifyCallback())
                m_policy->GetOcspVerifyCallback()(element.GetCertificate(), *element.GetOcspResponse(), time, caution);
            else
                VerifyCertOcspResponse(element.GetCertificate(), *element.GetOcspResponse(), time, caution);
            continue;
        }
        // Catches a mode that names neither source, which passed the three checks above.
        if ((mode != X509ChainPolicy::revCrl && mode != X509ChainPolicy::revOcspOrCrl) || !hasCrl)
            Fail("VerifyChainElements: OCSP response neither CRL not present.", 147, L"");
        const auto errors = data->crlErrors.find(i);
        // With two errors recorded at depth 1, the earlier one is thrown, before the CRL itself is
        // looked at.
        if (errors != data->crlErrors.end() && !errors->second.empty()) {
            std::wstring text;
            MapVerifyError(errors->second.front(), text);
            if (m_logger.IsErrorEnabled())
                m_logger.ErrorF(L"VerifyChainElements: CRL verification failed (error occured in OpenSSL). %ls",
                                text.c_str());
            ThrowCryptException(147, text);
        }
        if (m_policy->GetCrlVerifyCallback())
            m_policy->GetCrlVerifyCallback()(element.GetCertificate(), element.GetCrl(), time, caution);
        else
            VerifyCertCrl(element.GetCertificate(), element.GetCrl(), time, caution);
    }
}

} // namespace QelCrypt2Lib

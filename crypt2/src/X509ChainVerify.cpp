#include "crypt2/CryptException.h"
#include "LogTime.h"
#include "crypt2/CryptText.h"
#include "crypt2/OcspException.h"
#include "crypt2/X509Chain.h"

#include <ocsp/OcspError.h>

#include <ctime>

namespace QelCrypt2Lib {
// The freshness rule shared by CRLs and OCSP answers whose subject is not
// revoked: issued (thisUpdate) after, or valid (nextUpdate) at, the check
// time; 151 while newer data is still to come, else 147.
static int CheckFreshness(const Logger& logger, const X509ChainPolicy& policy, const char* function, const char* what,
                          CryptTime thisUpdate, CryptTime nextUpdate, CryptTime time, const CautionPeriod& caution)
{
    const bool byThisUpdate = policy.GetCheckRevocationThisUpdate();
    if (!byThisUpdate && nextUpdate == 0)
        return 0;
    CryptTime checkTime = time;
    if (!caution.IsZero()) {
        if (logger.IsDebugEnabled())
            logger.DebugF(L"%s: CautionPeriod=Days:%d Hours:%d Minutes:%d Seconds:%d", function, caution.days,
                          caution.hours, caution.minutes, caution.seconds);
        checkTime += caution.GetSeconds();
    }
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%s: CheckRevocationThisUpdate=%ls, CheckTime=%s", function, byThisUpdate ? L"true" : L"false",
                      LogTime(checkTime).c_str());
    const CryptTime reference = byThisUpdate ? thisUpdate : nextUpdate;
    if (checkTime <= reference)
        return 0;
    if (logger.IsDebugEnabled())
        logger.DebugF(L"%s is not time valid, CheckTime:%s > %s(%s:%s)", what, LogTime(checkTime).c_str(),
                      std::string(what).substr(0, 4).c_str(), byThisUpdate ? "ThisUpdate" : "NextUpdate",
                      LogTime(reference).c_str());
    if (logger.IsErrorEnabled())
        logger.ErrorF(std::string(what) == "CRL" ? L"%s: Incomplete verification (waiting for a new CRL)."
                                                 : L"%s: Incomplete verification (waiting for a new OCSP response).",
                      function);
    const CryptTime due = nextUpdate != 0 ? nextUpdate : checkTime;
    ThrowCryptException(due > static_cast<CryptTime>(std::time(nullptr)) ? 151 : 147, L"");
}

int X509Chain::VerifyCertCrl(const X509Certificate& cert, const X509Crl& crl, CryptTime time,
                             const CautionPeriod& caution)
{
    RequirePolicy("VerifyCertCrl");
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"VerifyCertCrl(VerifyTime:%s Certificate:%ls CRLNumber:%s CRLIssuer:%ls)",
                        LogTime(time).c_str(), cert.GetSubjectString(kNamePrintFlags).c_str(),
                        crl.GetCrlNumberString().c_str(), crl.GetIssuerString().c_str());
    if (crl.GetThisUpdate() < cert.GetNotBefore()) {
        if (m_logger.IsErrorEnabled())
            m_logger.ErrorF(L"VerifyCertCrl: CRL is not time valid, CRL(ThisUpdate:%s) < Cert(NotBefore:%s)",
                            LogTime(crl.GetThisUpdate()).c_str(), LogTime(cert.GetNotBefore()).c_str());
        ThrowCryptException(504, L"");
    }
    if (m_logger.IsDebugEnabled()) {
        m_logger.Debug(L"Checking CRL time validity ...");
        m_logger.DebugF(L"CRL(ThisUpdate:%s, NextUpdate:%s)", LogTime(crl.GetThisUpdate()).c_str(),
                        LogTime(crl.GetNextUpdate()).c_str());
    }
    if (!(cert.GetNotBefore() < crl.GetThisUpdate() && crl.GetThisUpdate() <= cert.GetNotAfter()))
        Fail("VerifyCertCrl: Incomplete automatic verification. CRL not time valid.", 147, L"");
    if (crl.IsRevoked(cert)) {
        if (m_logger.IsDebugEnabled())
            m_logger.Debug(L"Certificate is identified in a CRL.");
        X509CrlEntry entry;
        try {
            crl.FindEntry(cert, entry);
        } catch (const CryptException&) {
            // A listed entry that cannot be read never passes the certificate.
            Fail("VerifyCertCrl: CRL entry cannot be read.", 147, L"");
        }
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"RevocationTime=%s", LogTime(entry.revocationTime).c_str());
        if (time >= entry.revocationTime)
            Fail("VerifyCertCrl: CRL certificate status revoked.", 149, L"");
        return 0;
    }
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"Certificate is not identified in a CRL.");
    return CheckFreshness(m_logger, *m_policy, "VerifyCertCrl", "CRL", crl.GetThisUpdate(), crl.GetNextUpdate(), time,
                          caution);
}

int X509Chain::VerifyCertOcspResponse(const X509Certificate& cert, const QelOcsp2Lib::OcspResponse& response,
                                      CryptTime time, const CautionPeriod& caution)
{
    RequirePolicy("VerifyCertOcspResponse");
    if (m_logger.IsDebugEnabled())
        m_logger.DebugF(L"VerifyCertOcspResponse(VerifyTime:%s Certificate:%ls OCSPProducedAt:%s OCSPResponderName:%ls)",
                        LogTime(time).c_str(), cert.GetSubjectString(kNamePrintFlags).c_str(),
                        LogTime(response.GetProducedAt()).c_str(), response.GetResponderName().c_str());
    const auto& singles = response.GetSingleResponses();
    if (singles.empty())
        Fail("VerifyCertOcspResponse: No single response found.", 102, L"ocsp.GetSingleResponses() is empty");
    if (singles.size() > 1)
        Fail("VerifyCertOcspResponse: Single responses occurs more than once.", 101,
             L"ocsp.GetSingleResponses().GetSize()>1");
    if (response.GetProducedAt() < cert.GetNotBefore()) {
        if (m_logger.IsErrorEnabled())
            m_logger.ErrorF(L"VerifyCertOcspResponse: OCSP response is not time valid, OCSP(ProducedAt:%s) < "
                            L"Cert(NotBefore:%s)",
                            LogTime(response.GetProducedAt()).c_str(), LogTime(cert.GetNotBefore()).c_str());
        QelOcsp2Lib::ThrowOcspException(138, L"");
    }
    const QelOcsp2Lib::OcspSingleResponse& single = singles.at(0);
    if (m_logger.IsDebugEnabled()) {
        m_logger.Debug(L"Checking OCSP time validity ...");
        m_logger.DebugF(L"OCSP(ThisUpdate:%s, NextUpdate:%s)", LogTime(single.GetThisUpdate()).c_str(),
                        LogTime(single.GetNextUpdate()).c_str());
    }
    if (!(cert.GetNotBefore() < single.GetThisUpdate() && single.GetThisUpdate() <= cert.GetNotAfter()))
        Fail("VerifyCertOcspResponse: Incomplete automatic verification. OCSP response not time valid.", 147, L"");
    if (single.GetCertificateStatus() == QelOcsp2Lib::OcspSingleResponse::Revoked) {
        if (m_logger.IsDebugEnabled()) {
            m_logger.Debug(L"CertificateStatus:Revoked");
            m_logger.DebugF(L"RevocationTime=%s", LogTime(single.GetRevocationTime()).c_str());
        }
        if (time >= single.GetRevocationTime())
            Fail("VerifyCertOcspResponse: OCSP certificate status revoked.", 149, L"");
        return 0;
    }
    if (single.GetCertificateStatus() != QelOcsp2Lib::OcspSingleResponse::Good) {
        if (m_logger.IsDebugEnabled())
            m_logger.Debug(L"CertificateStatus:Unknown");
        Fail("VerifyCertOcspResponse: Incomplete automatic verification. OCSP certificate status unknown.", 147, L"");
    }
    if (m_logger.IsDebugEnabled())
        m_logger.Debug(L"CertificateStatus:Good");
    if (m_policy->GetMaxOcspResponseAge() > 0) {
        const CryptTime checkTime = time - m_policy->GetMaxOcspResponseAge();
        if (single.GetThisUpdate() >= checkTime)
            return 0;
        if (m_logger.IsDebugEnabled())
            m_logger.DebugF(L"OCSP response is not time valid, OCSP(ThisUpdate:%s) < CheckTime:%s",
                            LogTime(single.GetThisUpdate()).c_str(), LogTime(checkTime).c_str());
        Fail("VerifyCertOcspResponse: Incomplete verification (OCSP response is not fresh).", 147, L"");
    }
    return CheckFreshness(m_logger, *m_policy, "VerifyCertOcspResponse", "OCSP response", single.GetThisUpdate(),
                          single.GetNextUpdate(), time, caution);
}

} // namespace QelCrypt2Lib

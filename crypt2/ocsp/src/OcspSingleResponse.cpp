/*
 * Copies one entry of an OCSP answer into plain fields and checks its time window. The constructor
 * reads status, times, reason and certificate ID from OpenSSL's object, with 0 for a missing time.
 * CheckValidity later turns the stored seconds back into ASN.1 times and leaves the comparison to
 * OpenSSL. The serial number is a BIGNUM that each object owns separately.
 */
#include "ocsp/OcspSingleResponse.h"

#include "ocsp/OcspError.h"
#include "ocsp/OcspLogging.h"

#include <common/QelTsResp.h>

#include <utility>

namespace QelOcsp2Lib {
namespace {

int64_t TimeOrZero(const ASN1_GENERALIZEDTIME* time)
{
    return time ? Asn1TimeToTime(time) : 0;
}

// `to` receives the content bytes without tag and length; a null source leaves it empty.
void CopyBytes(const ASN1_OCTET_STRING* from, std::vector<unsigned char>& to)
{
    to.clear();
    if (from)
        to.assign(ASN1_STRING_get0_data(from), ASN1_STRING_get0_data(from) + ASN1_STRING_length(from));
}

} // namespace

OcspSingleResponse::OcspSingleResponse(OCSP_SINGLERESP* single) : m_logger(OcspLogDomain(), L"OcspSingleResponse")
{
    if (!single)
        FailOcsp(m_logger, "Parse: pSingleResp=NULL", 102, L"pSingleResp=NULL");
    // OpenSSL writes the reason and revocation time for a revoked certificate, so these starting
    // values remain for the other states.
    int reason = -1;
    ASN1_GENERALIZEDTIME* revoked = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    // The times still belong to `single`, so they are converted to seconds rather than kept.
    const int status = OCSP_single_get0_status(single, &reason, &revoked, &thisUpdate, &nextUpdate);
    if (status < 0)
        FailOcsp(m_logger, "Parse: Error OCSP_single_get0_status", 137, L"nCertStatus<0");
    m_eCertStatus = status;
    m_dtThisUpdate = TimeOrZero(thisUpdate);
    m_dtNextUpdate = TimeOrZero(nextUpdate);
    m_dtRevocationTime = TimeOrZero(revoked);
    m_nReason = reason;
    ASN1_OCTET_STRING* nameHash = nullptr;
    ASN1_OCTET_STRING* keyHash = nullptr;
    ASN1_INTEGER* serial = nullptr;
    // The hash algorithm is not requested, so the object does not record which hash produced the
    // two issuer hashes. The cast just satisfies the parameter type.
    OCSP_id_get0_info(&nameHash, nullptr, &keyHash, &serial, const_cast<OCSP_CERTID*>(OCSP_SINGLERESP_get0_id(single)));
    m_pSerialNumber = serial ? ASN1_INTEGER_to_BN(serial, nullptr) : nullptr;
    if (!m_pSerialNumber)
        FailOcsp(m_logger, "Parse: Parsing certificate serial number failed.", 137, L"ASN1_INTEGER_to_BN() failed");
    CopyBytes(nameHash, m_aIssuerNameHash);
    CopyBytes(keyHash, m_aIssuerKeyHash);
}

OcspSingleResponse::OcspSingleResponse(const OcspSingleResponse& other)
    : m_logger(other.m_logger), m_dtThisUpdate(other.m_dtThisUpdate), m_dtNextUpdate(other.m_dtNextUpdate),
      m_dtRevocationTime(other.m_dtRevocationTime), m_nReason(other.m_nReason), m_eCertStatus(other.m_eCertStatus),
      m_aIssuerNameHash(other.m_aIssuerNameHash), m_aIssuerKeyHash(other.m_aIssuerKeyHash)
{
    // m_pSerialNumber is null from its initializer until BN_dup succeeds. A throw here skips the
    // destructor, and there is nothing to free yet.
    if (other.m_pSerialNumber && (m_pSerialNumber = BN_dup(other.m_pSerialNumber)) == nullptr)
        FailOcsp(m_logger, "OcspSingleResponse: BN_dup() failed.", 104);
}

// The parameter is already a full copy, so the swaps cannot fail halfway, and self-assignment
// needs no test. The old serial number leaves with `other` and is freed by its destructor.
OcspSingleResponse& OcspSingleResponse::operator=(OcspSingleResponse other)
{
    std::swap(m_dtThisUpdate, other.m_dtThisUpdate);
    std::swap(m_dtNextUpdate, other.m_dtNextUpdate);
    std::swap(m_dtRevocationTime, other.m_dtRevocationTime);
    std::swap(m_nReason, other.m_nReason);
    std::swap(m_eCertStatus, other.m_eCertStatus);
    std::swap(m_pSerialNumber, other.m_pSerialNumber);
    m_aIssuerNameHash.swap(other.m_aIssuerNameHash);
    m_aIssuerKeyHash.swap(other.m_aIssuerKeyHash);
    return *this;
}

OcspSingleResponse::~OcspSingleResponse()
{
    BN_free(m_pSerialNumber);
}

std::string OcspSingleResponse::GetCertificateSerialNumberDec() const
{
    if (!m_pSerialNumber)
        return {};
    // BN_bn2dec allocates the text, so it is copied and released with OPENSSL_free. A serial with
    // the bytes 01 00 gives "256".
    char* text = BN_bn2dec(m_pSerialNumber);
    if (!text)
        FailOcsp(m_logger, "GetCertificateSerialNumberDec: BN_bn2dec() failed.", 101, L"BN_bn2dec() failed");
    const std::string out(text);
    OPENSSL_free(text);
    return out;
}

// Compares with the current time at the call. With 300 s, a window from 12:00 to 13:00 is accepted
// from 11:55 until 13:05.
void OcspSingleResponse::CheckValidity(long toleranceSeconds) const
{
    // 0 means absent, and without thisUpdate there is no window to check.
    if (m_dtThisUpdate == 0)
        FailOcsp(m_logger, "CheckValidity: m_dtThisUpdate=0", 138, L"m_dtThisUpdate=0");
    // Frees both times on the exception paths as well.
    struct Times {
        ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
        ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
        ~Times()
        {
            ASN1_GENERALIZEDTIME_free(thisUpdate);
            ASN1_GENERALIZEDTIME_free(nextUpdate);
        }
    } times;
    times.thisUpdate = ASN1_GENERALIZEDTIME_set(nullptr, static_cast<time_t>(m_dtThisUpdate));
    if (!times.thisUpdate)
        FailOcsp(m_logger, "CheckValidity: Error ASN1_GENERALIZEDTIME_set(pThisUpdate, m_dtThisUpdate)", 101);
    // Without nextUpdate the pointer stays null and OpenSSL checks no end of the window.
    if (m_dtNextUpdate != 0) {
        times.nextUpdate = ASN1_GENERALIZEDTIME_set(nullptr, static_cast<time_t>(m_dtNextUpdate));
        if (!times.nextUpdate)
            FailOcsp(m_logger, "CheckValidity: Error ASN1_GENERALIZEDTIME_set(pNextUpdate, m_dtNextUpdate)", 101);
    }
    // The -1 sets no limit on the age of thisUpdate.
    if (OCSP_check_validity(times.thisUpdate, times.nextUpdate, toleranceSeconds, -1) != 1)
        FailOcspWithOpenSsl(m_logger, "CheckValidity: Error OCSP_check_validity", 138);
}

} // namespace QelOcsp2Lib

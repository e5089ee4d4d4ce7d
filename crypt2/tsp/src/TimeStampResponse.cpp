/*
 * Parses a TSA reply into status, failure bit, description and token. The status part is settled
 * first, and only then is the token, if there is one, encoded again as DER and given to
 * TimeStampToken::Decode. A well-formed rejection does not throw, so callers have to look at
 * GetStatus themselves.
 */
#include "tsp/TimeStampResponse.h"

#include "tsp/TspException.h"

#include <common/QelTsResp.h>
#include <platform/PkiStatusNames.h>

#include <openssl/crypto.h>

#include <memory>

namespace QelTsp2Lib {

namespace {

// The order matters when several bits are set: Parse stops at the first hit, so bits 2 and 15
// together are reported as 2.
const int kFailureBits[] = {0, 2, 5, 14, 15, 16, 17, 25};

struct RespFree {
    void operator()(QEL_TS_RESP* p) const { QEL_TS_RESP_free(p); }
};

} // namespace

std::string TimeStampResponse::GetStatusName(int status)
{
    return qelwin::PkiStatusName(status);
}

std::string TimeStampResponse::GetFailureName(int failureInfo)
{
    return qelwin::PkiFailureInfoName(failureInfo);
}

void TimeStampResponse::Parse(const std::vector<unsigned char>& reply)
{
    // Cleared before any check, so a failed parse shows nothing of an earlier reply.
    m_token.Clear();
    m_nStatus = 0;
    m_nFailureInfo = 0;
    m_szStatusText.clear();
    m_szDescription.clear();
    if (reply.empty())
        ThrowTspException(116);
    const unsigned char* p = reply.data();
    std::unique_ptr<QEL_TS_RESP, RespFree> resp(d2i_QEL_TS_RESP(nullptr, &p, static_cast<long>(reply.size())));
    if (!resp)
        ThrowTspException(107);
    ASN1_BIT_STRING* failure = nullptr;
    char* text = nullptr;
    const long status = QEL_TS_RESP_GetStatusInfo(resp.get(), &failure, &text);
    const std::string statusText = text ? text : "";
    OPENSSL_free(text);
    bool known = false;
    if (status >= 2 && status <= 5 && failure) {
        for (int bit : kFailureBits) {
            if (ASN1_BIT_STRING_get_bit(failure, bit)) {
                m_nFailureInfo = bit;
                known = true;
                break;
            }
        }
    }
    // A rejection without failure bits is accepted and leaves the failure number at 0; one whose
    // bits are all outside the table ends in 117.
    const bool failureBitsUnknown = failure && !known && status >= 2 && status <= 5;
    ASN1_BIT_STRING_free(failure);
    if (status < 0 || status > 5 || failureBitsUnknown)
        ThrowTspException(117);
    m_nStatus = static_cast<int>(status);
    if (m_nStatus >= 2)
        m_szStatusText = statusText;
    m_szDescription = std::to_string(m_nStatus) + ":" + GetStatusName(m_nStatus) + ", " +
                      std::to_string(m_nFailureInfo) + ": " + GetFailureName(m_nFailureInfo) + ", " + m_szStatusText;
    if (resp->token) {
        const int length = i2d_CMS_ContentInfo(resp->token, nullptr);
        std::vector<unsigned char> der(length > 0 ? static_cast<size_t>(length) : 0);
        unsigned char* out = der.data();
        if (length <= 0 || i2d_CMS_ContentInfo(resp->token, &out) != length)
            ThrowTspException(114);
        // A token that fails to decode throws from here with the status fields and description
        // already set.
        m_token.Decode(der);
    }
}

} // namespace QelTsp2Lib

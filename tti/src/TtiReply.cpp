// The reply calls: unpacking a TimeStampResp, its status and its token.
#include "tti/Tti.h"

#include "TtiBuffers.h"

#include <openssl/err.h>

#include <climits>
#include <string>

using namespace QelTti;

extern "C" int TTI_UnpackTSR(const unsigned char* reply, uint32_t* length, int32_t* responseCode, uint32_t)
{
    if (reply == nullptr || length == nullptr || responseCode == nullptr)
        return TTI_INVALID_PARAMETER;
    *responseCode = 0;
    // Errors left from earlier OpenSSL calls would otherwise be taken for this reply's reason
    // code.
    ERR_clear_error();
    long consumed = 0;
    RespPtr resp = DecodeReply(reply, *length, &consumed);
    // An empty reply fails before OpenSSL is called, so its reason code stays 0.
    if (!resp) {
        *responseCode = ERR_GET_REASON(ERR_peek_last_error());
        ERR_clear_error();
        return TTI_UNEXPECTED_RESPONSE;
    }
    // The range is checked before the narrowing cast. A 500-byte reply whose structure takes 480
    // bytes then leaves 480 in *length, which the later reply calls can be given.
    if (consumed <= 0 || static_cast<unsigned long>(consumed) > *length)
        return TTI_SIZE_MISMATCH;
    *length = static_cast<uint32_t>(consumed);
    return TTI_OK;
}

extern "C" int TTI_GetTSR_Status(TtiStatusInfo* status, const unsigned char* reply, uint32_t length)
{
    if (status == nullptr || reply == nullptr)
        return TTI_INVALID_PARAMETER;
    RespPtr resp = DecodeReply(reply, length);
    ERR_clear_error();
    if (!resp)
        return TTI_UNEXPECTED_RESPONSE;
    const QEL_PKI_STATUS_INFO* info = resp->status_info;
    int64_t value = 0;
    // PKIStatus is an INTEGER of any size, so it must fit 32 bits before the cast. The caller's
    // record is still untouched when this fails.
    if (info == nullptr || !ASN1_INTEGER_get_int64(&value, info->status) ||
        value < INT32_MIN || value > INT32_MAX)
        return TTI_UNEXPECTED_ASN_RESULT;
    status->status = static_cast<int32_t>(value);
    status->failureInfo = 0;
    // Stops at the first set bit, so bits 2 and 5 together give 2. A reply without failure
    // information skips the loop.
    for (int bit = 0; info->failure_info && bit < 32; ++bit) {
        if (ASN1_BIT_STRING_get_bit(info->failure_info, bit)) {
            status->failureInfo = bit;
            break;
        }
    }
    std::string text;
    // Several texts are joined, "a" and "b" becoming "a; b". Without any texts the count is not
    // positive and the result is an empty string.
    for (int i = 0; i < sk_ASN1_UTF8STRING_num(info->text); ++i) {
        const ASN1_UTF8STRING* line = sk_ASN1_UTF8STRING_value(info->text, i);
        if (!text.empty())
            text += "; ";
        text.append(reinterpret_cast<const char*>(ASN1_STRING_get0_data(line)),
                    static_cast<size_t>(ASN1_STRING_length(line)));
    }
    // The joined text is cut to at most 79 bytes plus the terminator.
    PutText(status->text, sizeof status->text, text);
    return TTI_OK;
}

extern "C" int TTI_GetTSR_EncodedToken(unsigned char* out, uint32_t* size, const unsigned char* reply, uint32_t length)
{
    if (size == nullptr || reply == nullptr)
        return TTI_INVALID_PARAMETER;
    RespPtr resp = DecodeReply(reply, length);
    ERR_clear_error();
    if (!resp)
        return TTI_UNEXPECTED_RESPONSE;
    // The token is optional in a reply, and a rejection normally has none, so this is told apart
    // from a reply that does not decode.
    if (resp->token == nullptr)
        return TTI_NO_TOKEN;
    // The token is encoded anew from the decoded structure on each call, so a size query and the
    // call that follows do the same work.
    const std::string der =
        Der(resp->token, [](const CMS_ContentInfo* t, unsigned char** p) { return i2d_CMS_ContentInfo(t, p); });
    if (der.empty())
        return TTI_UNEXPECTED_ASN_RESULT;
    return PutBytes(reinterpret_cast<const unsigned char*>(der.data()), der.size(), out, size);
}

// Feeds outside bytes to the time-stamp response decoder, then reads the
// status and the token's TSTInfo as the time-stamp client does.
#include <cstdint>
#include <cstdlib>

#include <openssl/err.h>

#include "common/QelTsResp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const unsigned char* p = data;
    QEL_TS_RESP* resp = d2i_QEL_TS_RESP(nullptr, &p, static_cast<long>(size));
    if (resp) {
        ASN1_BIT_STRING* failure = nullptr;
        char* text = nullptr;
        QEL_TS_RESP_GetStatusInfo(resp, &failure, &text);
        ASN1_BIT_STRING_free(failure);
        std::free(text);
        TS_TST_INFO* info = QEL_TS_GetTstInfo(resp->token);
        if (info)
            Asn1TimeToTime(TS_TST_INFO_get_time(info));
        TS_TST_INFO_free(info);
        QEL_TS_RESP_free(resp);
    }
    ERR_clear_error();
    return 0;
}

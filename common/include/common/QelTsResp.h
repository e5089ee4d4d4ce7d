/* Time-stamp responses read with the token as a CMS message, the token's
 * TSTInfo, and ASN.1 times as seconds. Never throw; diagnostics go to the
 * thread's trace (qel_bt) and OpenSSL's error queue. */
#ifndef QEL_COMMON_QELTSRESP_H
#define QEL_COMMON_QELTSRESP_H

#include <stdint.h>

#include <openssl/asn1.h>
#include <openssl/cms.h>
#include <openssl/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

/* PKIStatusInfo: status, optional texts, optional failInfo. */
typedef struct QEL_PKI_STATUS_INFO_st {
    ASN1_INTEGER* status;
    STACK_OF(ASN1_UTF8STRING) * text;
    ASN1_BIT_STRING* failure_info;
} QEL_PKI_STATUS_INFO;

/* TimeStampResp: SEQUENCE { status PKIStatusInfo, token ContentInfo OPTIONAL }. */
typedef struct QEL_TS_RESP_st {
    QEL_PKI_STATUS_INFO* status_info;
    CMS_ContentInfo* token;
} QEL_TS_RESP;

QEL_TS_RESP* d2i_QEL_TS_RESP(QEL_TS_RESP** out, const unsigned char** in, long length);
int i2d_QEL_TS_RESP(const QEL_TS_RESP* resp, unsigned char** out);
QEL_TS_RESP* QEL_TS_RESP_new(void);
void QEL_TS_RESP_free(QEL_TS_RESP* resp);

/* The PKIStatus (-1 for a null response). `failure_info` receives a copy of
 * the failInfo or null; `status_text` a malloc'ed copy of OpenSSL's printed
 * status ("Status: ...", "Status description: ...", "Failure info: ...") or
 * null. Either may be null. */
long QEL_TS_RESP_GetStatusInfo(const QEL_TS_RESP* resp, ASN1_BIT_STRING** failure_info, char** status_text);

/* The TSTInfo of a token (new, the caller frees it) or null: a token that is
 * no SignedData or has no content puts the CMS error on OpenSSL's queue. */
TS_TST_INFO* QEL_TS_GetTstInfo(CMS_ContentInfo* token);

/* Seconds since 1970 UTC of a UTCTime or GeneralizedTime; -1 for null, a
 * text of 32 characters or more, or one that is no time. */
int64_t Asn1TimeToTime(const ASN1_TIME* time);

#ifdef __cplusplus
}
#endif

#endif

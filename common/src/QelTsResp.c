/* Time-stamp response and token helpers. */
#include "common/QelTsResp.h"

#include <stdlib.h>
#include <string.h>

#include <openssl/asn1t.h>
#include <openssl/err.h>

#include "common/QelHelpers.h"

/* Reads time-stamp responses. The ASN.1 templates describe the outer layers, a status block and an
   optional CMS token, and the functions take values out of the decoded form.
   QEL_TS_RESP_GetStatusInfo serves the status block, while QEL_TS_GetTstInfo decodes the
   time-stamp data inside the token. Asn1TimeToTime turns an ASN.1 time into an integer. Objects
   and text handed out are new and belong to the caller. */
ASN1_SEQUENCE(QEL_PKI_STATUS_INFO) = {
    ASN1_SIMPLE(QEL_PKI_STATUS_INFO, status, ASN1_INTEGER),
    ASN1_SEQUENCE_OF_OPT(QEL_PKI_STATUS_INFO, text, ASN1_UTF8STRING),
    ASN1_OPT(QEL_PKI_STATUS_INFO, failure_info, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(QEL_PKI_STATUS_INFO)

ASN1_SEQUENCE(QEL_TS_RESP) = {
    ASN1_SIMPLE(QEL_TS_RESP, status_info, QEL_PKI_STATUS_INFO),
    ASN1_OPT(QEL_TS_RESP, token, CMS_ContentInfo),
} ASN1_SEQUENCE_END(QEL_TS_RESP)

IMPLEMENT_ASN1_FUNCTIONS(QEL_TS_RESP)

/* OpenSSL's printed form of the status, through its own TS_STATUS_INFO. */
static char* PrintStatus(const QEL_PKI_STATUS_INFO* info)
{
    unsigned char* der = NULL;
    /* Both status types share one DER layout, so encoding the first and decoding the bytes as the
       second converts it. */
    const int length = ASN1_item_i2d((const ASN1_VALUE*)info, &der, ASN1_ITEM_rptr(QEL_PKI_STATUS_INFO));
    if (length <= 0)
        return NULL;
    const unsigned char* p = der;
    TS_STATUS_INFO* status = d2i_TS_STATUS_INFO(NULL, &p, length);
    OPENSSL_free(der);
    if (status == NULL)
        return NULL;
    char* text = NULL;
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio != NULL && TS_STATUS_INFO_print_bio(bio, status) > 0) {
        char* data = NULL;
        const long n = BIO_get_mem_data(bio, &data);
        /* The BIO's data has no terminating zero and goes away with the BIO, hence a malloc copy
           one byte longer. */
        text = malloc((size_t)n + 1);
        if (text != NULL) {
            memcpy(text, data, (size_t)n);
            text[n] = '\0';
        }
    }
    BIO_free(bio);
    TS_STATUS_INFO_free(status);
    return text;
}

long QEL_TS_RESP_GetStatusInfo(const QEL_TS_RESP* resp, ASN1_BIT_STRING** failure_info, char** status_text)
{
    /* Outputs are cleared before any return, so after -1 the caller finds NULL and not an old
       pointer. */
    if (failure_info != NULL)
        *failure_info = NULL;
    if (status_text != NULL)
        *status_text = NULL;
    if (resp == NULL || resp->status_info == NULL)
        return -1;
    if (failure_info != NULL && resp->status_info->failure_info != NULL)
        *failure_info = ASN1_STRING_dup(resp->status_info->failure_info);
    if (status_text != NULL)
        *status_text = PrintStatus(resp->status_info);
    return ASN1_INTEGER_get(resp->status_info->status);
}

TS_TST_INFO* QEL_TS_GetTstInfo(CMS_ContentInfo* token)
{
    if (token == NULL)
        return NULL;
    if (OBJ_obj2nid(CMS_get0_type(token)) != NID_pkcs7_signed) {
        ERR_raise(ERR_LIB_CMS, CMS_R_CONTENT_TYPE_NOT_SIGNED_DATA);
        return NULL;
    }
    /* This is the address of the token's own pointer; NULL inside it means the token carries no
       embedded content. */
    ASN1_OCTET_STRING** content = CMS_get0_content(token);
    if (content == NULL || *content == NULL) {
        ERR_raise(ERR_LIB_CMS, CMS_R_NO_CONTENT);
        return NULL;
    }
    const unsigned char* p = ASN1_STRING_get0_data(*content);
    return d2i_TS_TST_INFO(NULL, &p, ASN1_STRING_length(*content));
}

int64_t Asn1TimeToTime(const ASN1_TIME* time)
{
    char text[32];
    int length = 0;
    if (time != NULL) {
        length = ASN1_STRING_length(time);
        /* One byte is kept for the terminator: 31 characters fit, 32 return -1. */
        if (length < 0 || length >= (int)sizeof text)
            return -1;
        memcpy(text, ASN1_STRING_get0_data(time), (size_t)length);
    }
    text[length] = '\0';
    return qel_gentime_to_time(text);
}

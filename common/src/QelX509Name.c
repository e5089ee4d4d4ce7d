/* Distinguished names printed into a chosen character set. */
#include <stdlib.h>
#include <string.h>

#include <openssl/bio.h>
#include <openssl/x509.h>

#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

char* QEL_X509Name_Print(X509_NAME* name, const char* charset, unsigned long flags)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!name || !charset) {
        qel_bt_error("%s: parametry funkce", __func__);
        qel_bt_leave(frame, 0);
        return NULL;
    }
    /* Caller's flags are extended with the RFC 2253 string flags, but not with a separator.
       X509_NAME_print_ex needs one, so a caller passing non-zero flags must include an
       XN_FLAG_SEP_ value; zero selects comma and plus. */
    unsigned long printFlags = flags ? (flags | ASN1_STRFLGS_RFC2253)
                                     : (ASN1_STRFLGS_RFC2253 | XN_FLAG_SEP_COMMA_PLUS | XN_FLAG_DUMP_UNKNOWN_FIELDS);
    char* result = NULL;
    BIO* bio = BIO_new(BIO_s_mem());
    char* data = NULL;
    long length = 0;
    /* The data pointer refers to memory inside the BIO and is not terminated, hence the copy made
       before the BIO is freed. An empty name produces no text and therefore ends in the error
       branch with a null result. */
    if (bio && X509_NAME_print_ex(bio, name, 0, printFlags) > 0 && (length = BIO_get_mem_data(bio, &data)) > 0) {
        char* text = malloc((size_t)length + 1);
        if (text) {
            memcpy(text, data, (size_t)length);
            text[length] = '\0';
            qel_unescape(text, text, 1); /* never longer than its input */
            result = qel_utf8_to_charset(NULL, text, charset, NULL, 0);
            free(text);
        }
    } else {
        qel_bt_error("%s", __func__);
        qel_bt_ext_error(1);
    }
    if (!result)
        qel_bt_result(1);
    BIO_free(bio);
    qel_bt_leave(frame, 0);
    return result;
}

/* C helpers over OpenSSL for certificates and names. Every returned buffer is
 * allocated with OPENSSL_malloc and freed with OPENSSL_free (lists with
 * QEL_X509Name_FreeItems). */
#pragma once

#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QEL_X509NAME_ITEM_st {
    char* oid;   /* dotted OID text */
    char* value; /* value in the target charset */
} QEL_X509NAME_ITEM;

/* PEM certificate text to DER; 0 on success. */
int QEL_X509Cer_PEM2DER(const char* pem, unsigned char** der, long* derLength, int unused);
/* Certificate to NUL-terminated PEM text; 0 on success. */
int QEL_X509Cer_Int2PEM(X509* cert, char** pem);
/* The entries of a name in order; a null pointer ends the list; null on failure. */
QEL_X509NAME_ITEM** QEL_X509Name_GetItems(const X509_NAME* name, const char* charset, char substitute);
void QEL_X509Name_FreeItems(QEL_X509NAME_ITEM** items);

#ifdef __cplusplus
}
#endif

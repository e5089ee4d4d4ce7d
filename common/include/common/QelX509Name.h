/* Distinguished names as (OID, value) items and as text, certificates as PEM.
 * Returned texts and lists are allocated with OPENSSL_malloc; item lists are
 * freed with QEL_X509Name_FreeItems, texts with OPENSSL_free. Diagnostics go
 * into the calling thread's trace. */
#ifndef QEL_COMMON_QELX509NAME_H
#define QEL_COMMON_QELX509NAME_H

#include <openssl/pem.h>
#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QEL_X509NAME_ITEM_st {
    char* oid;   /* dotted OID text */
    char* value; /* value in the target charset */
} QEL_X509NAME_ITEM;

/* The entries of a name in order, values converted from UTF-8 into `charset`
 * (an iconv name); a character the charset lacks becomes `substitute`. A
 * null pointer ends the list; null on failure (also for malformed UTF-8). */
QEL_X509NAME_ITEM** QEL_X509Name_GetItems(const X509_NAME* name, const char* charset, char substitute);
void QEL_X509Name_FreeItems(QEL_X509NAME_ITEM** items);

/* The name printed in the RFC 2253 form (flags 0: RDNs in the name's own
 * order, separated by ',', unknown types dumped), escapes removed, in
 * `charset`. Null for a null argument or an empty name. */
char* QEL_X509Name_Print(const X509_NAME* name, const char* charset, unsigned long flags);

/* Writes an object with a PEM writer into a NUL-terminated text; 0 or -1. */
typedef int (*QEL_PEM_WRITER)(BIO* out, const void* object);
int QELint_Int2Pem(QEL_PEM_WRITER writer, const void* object, char** pem);
/* A certificate as PEM text ("CERTIFICATE"); 0 or -1. */
int QEL_X509Cer_Int2PEM(X509* cert, char** pem);

#ifdef __cplusplus
}
#endif

#endif

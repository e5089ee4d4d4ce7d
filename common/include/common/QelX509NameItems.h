/* Distinguished names as (OID, value) items in a requested charset. Lists
 * are freed with QEL_X509Name_FreeItems. Diagnostics go into the calling
 * thread's trace. */
#ifndef QEL_COMMON_QELX509NAMEITEMS_H
#define QEL_COMMON_QELX509NAMEITEMS_H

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

#ifdef __cplusplus
}
#endif

#endif

/* C helpers over OpenSSL for certificates and names. The returned lists are
 * freed with QEL_X509Name_FreeItems. The DER and PEM conversions are the
 * shared ones of common/QelX509Ext.h (buffers freed with free). */
#pragma once

#include <openssl/x509.h>

#include "common/QelX509Ext.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QEL_X509NAME_ITEM_st {
    char* oid;   /* dotted OID text */
    char* value; /* value in the target charset */
} QEL_X509NAME_ITEM;

/* The entries of a name in order; a null pointer ends the list; null on failure. */
QEL_X509NAME_ITEM** QEL_X509Name_GetItems(const X509_NAME* name, const char* charset, char substitute);
void QEL_X509Name_FreeItems(QEL_X509NAME_ITEM** items);

#ifdef __cplusplus
}
#endif

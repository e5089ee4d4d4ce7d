/* The subject key identifier of a certificate request. */
#ifndef QEL_COMMON_QELX509REQ_H
#define QEL_COMMON_QELX509REQ_H

#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SHA-1 over the subjectPublicKey bits (RFC 5280 method 1) as 40 upper-case
 * hexadecimal digits in a new text (free() it) at *hexOut: 0. 1 when the
 * request has no public key or the digest fails, -1 for a null argument or
 * a failed conversion. */
int QEL_X509Req_GetSKID(X509_REQ* request, char** hexOut);

#ifdef __cplusplus
}
#endif

#endif

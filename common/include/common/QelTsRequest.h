/* An RFC 3161 TimeStampReq from a message imprint the caller computed. */
#ifndef QEL_COMMON_QELTSREQUEST_H
#define QEL_COMMON_QELTSREQUEST_H

#include <openssl/bn.h>
#include <openssl/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version 1, the imprint with the algorithm's OID and no parameters field,
 * the policy (dotted OID text only) and nonce when given, certReq as asked.
 * The algorithm is an OpenSSL short or long name. A new request owned by the
 * caller, or null (traced). */
TS_REQ* QEL_TS_CreateRequestFromHash(const unsigned char* hash, int hash_length, const char* algorithm,
                                     const char* policy, const BIGNUM* nonce, int cert_req);

#ifdef __cplusplus
}
#endif

#endif

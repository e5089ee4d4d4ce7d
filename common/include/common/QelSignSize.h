/* The size that a PKCS#7/CMS signature will have, reserved before it is
 * made (PDF signature contents, buffers). Traced through qel_bt. */
#ifndef QEL_COMMON_QELSIGNSIZE_H
#define QEL_COMMON_QELSIGNSIZE_H

#include <stdint.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Estimated DER size of a SignedData with one signer, or -1.
 * `flags` are PKCS7_* flags: PKCS7_DETACHED leaves `content` unread,
 * PKCS7_NOCERTS leaves out the signer's certificate (the extra ones still
 * count, as OpenSSL adds them), PKCS7_NOATTR counts only
 * `signed_attrs`, PKCS7_NOSMIMECAP leaves out the S/MIME capabilities.
 * The signing time counted is `signing_time` (seconds since 1970, 0 = now):
 * UTCTime up to 2049, GeneralizedTime from 2050. `certs`, `signed_attrs` and
 * `unsigned_attrs` may be null; an empty unsigned list still counts its
 * headers. The content is read through once and not kept. */
long QEL_PKCS7_GetSignSize(X509* signer, EVP_PKEY* key, STACK_OF(X509)* certs, BIO* content, int flags,
                           const EVP_MD* digest, STACK_OF(X509_ATTRIBUTE)* signed_attrs,
                           STACK_OF(X509_ATTRIBUTE)* unsigned_attrs, int64_t signing_time);

#ifdef __cplusplus
}
#endif

#endif

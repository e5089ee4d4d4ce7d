/* Helpers over CMS SignedData messages that OpenSSL's API lacks. */
#ifndef QEL_COMMON_QELCMSSIGNEDDATA_H
#define QEL_COMMON_QELCMSSIGNEDDATA_H

#include <openssl/cms.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new copy of a SignedData message without its version 1 and version 2
 * attribute certificates; X.509 certificates and other entries keep their
 * order. Null for a null message, one that is not SignedData, or a failure
 * (traced). The input is not changed. */
CMS_ContentInfo* QEL_CMS_SignedData_RemoveAttributeCertificates(CMS_ContentInfo* cms);

#ifdef __cplusplus
}
#endif

#endif

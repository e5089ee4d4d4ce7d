/* PEM certificate text to DER; the name items and PEM writer are in
 * common/QelX509Name.h. The DER is freed with OPENSSL_free. */
#pragma once

#include <common/QelX509Name.h>

#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

/* PEM certificate text to DER; 0 on success. */
int QEL_X509Cer_PEM2DER(const char* pem, unsigned char** der, long* derLength, int unused);

#ifdef __cplusplus
}
#endif

#include "crypt2/X509Helpers.h"

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <cstring>
#include <string>


extern "C" {

int QEL_X509Cer_PEM2DER(const char* pem, unsigned char** der, long* derLength, int)
{
    if (!pem || !der || !derLength)
        return -1;
    BIO* bio = BIO_new_mem_buf(pem, -1);
    if (!bio)
        return -1;
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert) {
        ERR_clear_error();
        return -1;
    }
    unsigned char* out = nullptr;
    const int length = i2d_X509(cert, &out);
    X509_free(cert);
    if (length <= 0)
        return -1;
    *der = out;
    *derLength = length;
    return 0;
}

} // extern "C"

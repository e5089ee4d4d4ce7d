/* DER and PEM forms of certificates (and of any object given its coders). */
#include <stdlib.h>
#include <string.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "QelX509ExtInternal.h"
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

int QELint_Int2Pem(QELint_PemWriter writer, const void* object, char** pem)
{
    if (!object || !pem) {
        qel_bt_error("%s: parametry funkce", __func__);
        return -1;
    }
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return -1;
    int result = -1;
    char* data = NULL;
    if (writer(bio, object) == 1) {
        long length = BIO_get_mem_data(bio, &data);
        char* copy = length >= 0 ? malloc((size_t)length + 1) : NULL;
        if (copy) {
            memcpy(copy, data, (size_t)length);
            copy[length] = '\0';
            *pem = copy;
            qel_bt_print("delka PEM: %u", (unsigned)length);
            result = 0;
        }
    }
    BIO_free(bio);
    return result;
}

int QELint_Der2Pem(QELint_PemWriter writer, QELint_Free freeObject, QELint_DerReader reader,
                   const unsigned char* der, long length, char** pem, void** object)
{
    if (!der || length <= 0) {
        qel_bt_error("%s: parametry funkce", __func__);
        return -1;
    }
    qel_bt_print("delka DER: %li", length);
    const unsigned char* p = der;
    void* decoded = reader(&p, length);
    if (!decoded)
        return -1;
    if (pem && QELint_Int2Pem(writer, decoded, pem) != 0) {
        freeObject(decoded);
        return -1;
    }
    if (object)
        *object = decoded;
    else
        freeObject(decoded);
    return 0;
}

int QELint_Pem2Der(QELint_PemReader reader, QELint_Free freeObject, QELint_DerWriter writer, const char* pem,
                   unsigned char** der, long* length, void** object)
{
    if (!pem || (der && !length)) {
        qel_bt_error("%s: parametry funkce", __func__);
        return -1;
    }
    size_t textLength = strlen(pem);
    qel_bt_print("delka PEM: %u", (unsigned)textLength);
    BIO* bio = BIO_new_mem_buf(pem, textLength > (size_t)INT32_MAX ? INT32_MAX : (int)textLength);
    if (!bio)
        return -1;
    void* decoded = reader(bio);
    BIO_free(bio);
    if (!decoded)
        return -1;
    if (der) {
        int needed = writer(decoded, NULL);
        unsigned char* buffer = needed > 0 ? malloc((size_t)needed + 1) : NULL;
        unsigned char* p = buffer;
        if (!buffer || writer(decoded, &p) != needed) {
            free(buffer);
            freeObject(decoded);
            return -1;
        }
        buffer[needed] = 0;
        *der = buffer;
        *length = needed;
        qel_bt_print("delka DER: %li", (long)needed);
    }
    if (object)
        *object = decoded;
    else
        freeObject(decoded);
    return 0;
}

static void* ReadDer(const unsigned char** in, long length) { return d2i_X509(NULL, in, length); }
static int WriteDer(const void* object, unsigned char** out) { return i2d_X509((const X509*)object, out); }
static int WritePem(BIO* bio, const void* object) { return PEM_write_bio_X509(bio, (const X509*)object); }
static void* ReadPem(BIO* bio) { return PEM_read_bio_X509(bio, NULL, NULL, NULL); }
static void FreeX509(void* object) { X509_free((X509*)object); }

int QEL_X509Cer_DER2PEM(const unsigned char* der, long length, char** pem, X509** certificate)
{
    void* object = NULL;
    int result = QELint_Der2Pem(WritePem, FreeX509, ReadDer, der, length, pem, certificate ? &object : NULL);
    if (result == 0 && certificate)
        *certificate = object;
    return result;
}

int QEL_X509Cer_PEM2DER(const char* pem, unsigned char** der, long* length, X509** certificate)
{
    void* object = NULL;
    int result = QELint_Pem2Der(ReadPem, FreeX509, WriteDer, pem, der, length, certificate ? &object : NULL);
    if (result == 0 && certificate)
        *certificate = object;
    return result;
}

int QEL_X509Cer_Int2PEM(X509* certificate, char** pem) { return QELint_Int2Pem(WritePem, certificate, pem); }

/* DER and PEM forms of certificates (and of any object given its coders). */
#include <stdlib.h>
#include <string.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "QelX509ExtInternal.h"
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

/* Each function below opens a trace frame with its own name and closes it
 * on every way out; wrong arguments write "parametry funkce", a failed
 * OpenSSL step records failure result 1. */

int QELint_Int2Pem(QELint_PemWriter writer, const void* object, char** pem)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!object || !pem) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return -1;
    }
    /* Stays -1 until the copy is complete, so a failed BIO, writer or malloc all end in the same
       recorded failure with *pem untouched. */
    int result = -1;
    BIO* bio = BIO_new(BIO_s_mem());
    char* data = NULL;
    if (bio && writer(bio, object) == 1) {
        long length = BIO_get_mem_data(bio, &data);
        /* The memory BIO owns its data and adds no terminator. The caller gets a malloc copy with
           one extra byte, to be released with free after the BIO is gone. */
        char* copy = length >= 0 ? malloc((size_t)length + 1) : NULL;
        if (copy) {
            memcpy(copy, data, (size_t)length);
            copy[length] = '\0';
            *pem = copy;
            qel_bt_print("delka PEM: %u", (unsigned)length);
            result = 0;
        }
    }
    if (result != 0)
        qel_bt_result(1);
    BIO_free(bio);
    qel_bt_leave(frame, 0);
    return result;
}

/* Decodes first and writes PEM second, so with `pem` NULL the call only decodes. The decoded
   object goes to the caller through `object`, or is freed here when `object` is NULL. On failure
   neither output is written. */
int QELint_Der2Pem(QELint_PemWriter writer, QELint_Free freeObject, QELint_DerReader reader,
                   const unsigned char* der, long length, char** pem, void** object)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!der || length <= 0) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return -1;
    }
    qel_bt_print("delka DER: %li", length);
    /* The reader advances the pointer it is given, so it works on a copy. */
    const unsigned char* p = der;
    void* decoded = reader(&p, length);
    int result = -1;
    if (!decoded) {
        qel_bt_result(1);
    } else if (pem && QELint_Int2Pem(writer, decoded, pem) != 0) {
        freeObject(decoded);
    } else {
        if (object)
            *object = decoded;
        else
            freeObject(decoded);
        result = 0;
    }
    qel_bt_leave(frame, 0);
    return result;
}

/* The first PEM object of `pem`, or NULL (recorded). */
static void* ReadFirstPem(QELint_PemReader reader, const char* pem)
{
    /* Needs a zero-terminated, non-NULL string; QELint_Pem2Der checks for NULL before the call. */
    size_t textLength = strlen(pem);
    qel_bt_print("delka PEM: %u", (unsigned)textLength);
    /* The BIO takes an int length, so text beyond 2147483647 bytes is cut there instead of
       wrapping to a negative number. It reads straight from `pem`, which must stay valid until the
       reader returns. */
    BIO* bio = BIO_new_mem_buf(pem, textLength > (size_t)INT32_MAX ? INT32_MAX : (int)textLength);
    void* decoded = bio ? reader(bio) : NULL;
    BIO_free(bio);
    if (!decoded)
        qel_bt_result(1);
    return decoded;
}

/* A new buffer with the DER of `object` and a zero byte after it; NULL
 * (recorded) on failure. */
static unsigned char* EncodeDer(QELint_DerWriter writer, const void* object, long* length)
{
    /* With a NULL output the writer only reports the size. For 900 bytes, 901 are allocated,
       buffer[900] becomes 0 and *length is 900. */
    int needed = writer(object, NULL);
    unsigned char* buffer = needed > 0 ? malloc((size_t)needed + 1) : NULL;
    /* The writer moves `p` past the bytes it wrote, so `buffer` keeps the start for the caller and
       for free. */
    unsigned char* p = buffer;
    if (!buffer || writer(object, &p) != needed) {
        free(buffer);
        qel_bt_result(1);
        return NULL;
    }
    buffer[needed] = 0;
    *length = needed;
    qel_bt_print("delka DER: %li", (long)needed);
    return buffer;
}

/* Mirror of QELint_Der2Pem. With `der` NULL nothing is encoded and `length` is not touched; with
   `der` set, `length` is required, as the buffer's size cannot be told otherwise. */
int QELint_Pem2Der(QELint_PemReader reader, QELint_Free freeObject, QELint_DerWriter writer, const char* pem,
                   unsigned char** der, long* length, void** object)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!pem || (der && !length)) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return -1;
    }
    int result = -1;
    void* decoded = ReadFirstPem(reader, pem);
    unsigned char* buffer = NULL;
    /* Encoding comes before any output is set, so a failure can free the decoded object without
       leaving the caller a dangling pointer. If decoding failed, neither branch runs and the
       result stays -1. */
    if (decoded && der && (buffer = EncodeDer(writer, decoded, length)) == NULL) {
        freeObject(decoded);
    } else if (decoded) {
        if (der)
            *der = buffer;
        if (object)
            *object = decoded;
        else
            freeObject(decoded);
        result = 0;
    }
    qel_bt_leave(frame, 0);
    return result;
}

/* These adapters give the X509 coders the void* signatures that the generic conversions call
   through. Casting the OpenSSL functions to those pointer types instead would be undefined
   behaviour. */
static void* ReadDer(const unsigned char** in, long length) { return d2i_X509(NULL, in, length); }
static int WriteDer(const void* object, unsigned char** out) { return i2d_X509((const X509*)object, out); }
static int WritePem(BIO* bio, const void* object) { return PEM_write_bio_X509(bio, (const X509*)object); }
static void* ReadPem(BIO* bio) { return PEM_read_bio_X509(bio, NULL, NULL, NULL); }
static void FreeX509(void* object) { X509_free((X509*)object); }

int QEL_X509Cer_DER2PEM(const unsigned char* der, long length, char** pem, X509** certificate)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    /* A real void* receives the object, because X509** may not be passed as void**. When the
       caller wants no certificate, NULL is passed and the generic function frees the object. */
    void* object = NULL;
    int result = QELint_Der2Pem(WritePem, FreeX509, ReadDer, der, length, pem, certificate ? &object : NULL);
    if (result == 0 && certificate)
        *certificate = object;
    qel_bt_leave(frame, 0);
    return result;
}

int QEL_X509Cer_PEM2DER(const char* pem, unsigned char** der, long* length, X509** certificate)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    void* object = NULL;
    int result = QELint_Pem2Der(ReadPem, FreeX509, WriteDer, pem, der, length, certificate ? &object : NULL);
    /* *certificate changes only on success, and the caller then owns it, to be released with
       X509_free. */
    if (result == 0 && certificate)
        *certificate = object;
    qel_bt_leave(frame, 0);
    return result;
}

/* The certificate stays the caller's; only the PEM text is new. Arguments are checked here as
   well, so an error is traced under this function's frame. */
int QEL_X509Cer_Int2PEM(X509* certificate, char** pem)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    int result = -1;
    if (!certificate || !pem)
        qel_bt_error("parametry funkce");
    else
        result = QELint_Int2Pem(WritePem, certificate, pem);
    qel_bt_leave(frame, 0);
    return result;
}

/* Parameter records as BIOs and PKCS7 objects. */
#include "common/QelParam.h"

#include <limits.h>
#include <stdio.h>

#include <openssl/buffer.h>
#include <openssl/pem.h>

#include "common/QelHelpers.h"

/* The low four bits of kind select the medium and the next four the encoding: 0x12 is medium 2 in
   PEM, 0x21 is medium 1 in DER. */
static unsigned Medium(const QEL_Param* param)
{
    return param->kind & 0x0F;
}

static int IsPem(const QEL_Param* param)
{
    const unsigned low = param->kind & 0xFF;
    return low >= 16 && low <= 31;
}

static int IsDer(const QEL_Param* param)
{
    const unsigned low = param->kind & 0xFF;
    return low >= 32 && low <= 47;
}

/* Returns NULL when nothing can be opened. Pass the result to QEL_Param_BioClose with the same
   param and mode, since these decide what is freed and what is handed back. */
BIO* QEL_Param_BioOpen(QEL_Param* param, int mode)
{
    if (param == NULL) {
        qel_bt_error("%s: parametry funkce", __func__);
        return NULL;
    }
    switch (mode) {
    case QEL_PARAM_READ:
    case QEL_PARAM_WRITE: {
        const int reading = mode == QEL_PARAM_READ;
        switch (Medium(param)) {
        case QEL_PARAM_FILENAME:
            return param->data ? BIO_new_file((const char*)param->data, reading ? "rb" : "wb") : NULL;
        case QEL_PARAM_FILE:
            /* BIO_CLOSE passes the FILE to the BIO, so freeing the BIO also closes the file. */
            return param->data ? BIO_new_fp((FILE*)param->data, BIO_CLOSE) : NULL;
        case QEL_PARAM_MEMORY:
            if (!reading)
                return BIO_new(BIO_s_mem());
            if (param->data == NULL && param->length != 0)
                return NULL;
            /* The 32-bit length goes to OpenSSL as an int: above INT_MAX it
             * would turn negative and mean "up to the first NUL". */
            if (param->length > (uint32_t)INT_MAX) {
                qel_bt_error("%s: parametry funkce", __func__);
                return NULL;
            }
            /* The BIO reads the caller's bytes in place, so they must outlive it. Null data with
               length 0 reads as empty input. */
            return BIO_new_mem_buf(param->data ? param->data : "", (int)param->length);
        case QEL_PARAM_BIO:
            /* The BIO still belongs to the caller, which is why closing leaves it open. */
            return (BIO*)param->data;
        default:
            return NULL;
        }
    }
    case QEL_PARAM_NONE:
        return NULL;
    default:
        qel_bt_error("%s: nepodporovana hodnota parametru: flag=%i", __func__, mode);
        return NULL;
    }
}

int QEL_Param_BioClose(QEL_Param* param, int mode, BIO* bio)
{
    if (param == NULL || bio == NULL) {
        qel_bt_error("%s: parametry funkce", __func__);
        return -1;
    }
    const unsigned medium = Medium(param);
    if (medium < QEL_PARAM_FILENAME || medium > QEL_PARAM_BIO) {
        qel_bt_error("%s: nepodporovany typ vstupu/vystupu", __func__);
        return -1;
    }
    if (medium == QEL_PARAM_BIO)
        return 0;
    if (medium == QEL_PARAM_MEMORY && mode != QEL_PARAM_READ) {
        BUF_MEM* memory = NULL;
        /* The length field has 32 bits, so a larger buffer is refused instead of cut short. */
        if (BIO_get_mem_ptr(bio, &memory) <= 0 || memory == NULL || memory->length > UINT32_MAX) {
            qel_bt_result(1);
            BIO_free(bio);
            return -1;
        }
        /* The order matters: BIO_NOCLOSE keeps the buffer alive past BIO_free, and clearing its
           data pointer lets BUF_MEM_free release just the structure. The bytes then belong to
           param and are for OPENSSL_free. */
        BIO_set_close(bio, BIO_NOCLOSE);
        BIO_free(bio);
        param->data = memory->data;
        param->length = (uint32_t)memory->length;
        memory->data = NULL;
        BUF_MEM_free(memory);
        return 0;
    }
    BIO_free(bio);
    return 0;
}

PKCS7* QEL_Param_Pkcs7Open(QEL_Param* param, int mode)
{
    if (param == NULL) {
        qel_bt_error("%s: parametry funkce", __func__);
        return NULL;
    }
    switch (mode) {
    case QEL_PARAM_READ: {
        /* Returns the caller's own object, not a copy; the matching close in read mode does not
           free it. */
        if (Medium(param) == QEL_PARAM_PKCS7)
            return (PKCS7*)param->data;
        PKCS7* pkcs7 = NULL;
        BIO* bio = QEL_Param_BioOpen(param, mode);
        if (bio != NULL) {
            /* A kind that is neither PEM nor DER reads nothing and ends as a failure. */
            if (IsPem(param))
                pkcs7 = PEM_read_bio_PKCS7(bio, NULL, NULL, NULL);
            else if (IsDer(param))
                pkcs7 = d2i_PKCS7_bio(bio, NULL);
            QEL_Param_BioClose(param, mode, bio);
        }
        if (pkcs7 == NULL)
            qel_bt_result(1);
        return pkcs7;
    }
    case QEL_PARAM_WRITE: {
        /* Writing starts with an empty object for the caller to fill; the target is not opened
           until QEL_Param_Pkcs7Close. */
        PKCS7* pkcs7 = PKCS7_new();
        if (pkcs7 == NULL)
            qel_bt_result(1);
        return pkcs7;
    }
    case QEL_PARAM_NONE:
        return NULL;
    default:
        qel_bt_error("%s: nepodporovana hodnota parametru: flag=%i", __func__, mode);
        return NULL;
    }
}

int QEL_Param_Pkcs7Close(QEL_Param* param, int mode, PKCS7* pkcs7)
{
    if (param == NULL || pkcs7 == NULL) {
        qel_bt_error("%s: parametry funkce", __func__);
        return -1;
    }
    if (mode == QEL_PARAM_READ) {
        if (Medium(param) != QEL_PARAM_PKCS7)
            PKCS7_free(pkcs7);
        return 0;
    }
    if (Medium(param) == QEL_PARAM_PKCS7) {
        /* The object passes to param and is not freed. The length is the size of the structure,
           not of an encoding. */
        param->data = pkcs7;
        param->length = (uint32_t)sizeof(PKCS7);
        return 0;
    }
    BIO* bio = QEL_Param_BioOpen(param, mode);
    int written = 0;
    if (bio != NULL) {
        if (IsPem(param))
            written = PEM_write_bio_PKCS7(bio, pkcs7);
        else if (IsDer(param))
            written = i2d_PKCS7_bio(bio, pkcs7);
    }
    /* Freed whether or not the write succeeded, so the caller must not use it afterwards. */
    PKCS7_free(pkcs7);
    /* Closing comes before the verdict because for memory this step stores the bytes in param, and
       it can fail too. */
    const int closed = bio != NULL ? QEL_Param_BioClose(param, mode, bio) : -1;
    if (written <= 0 || closed != 0) {
        qel_bt_result(1);
        return -1;
    }
    return 0;
}

/* Inputs and outputs described by a small record: a file name, an open
 * FILE, a memory buffer, the caller's BIO or a PKCS7 object, read or
 * written as PEM or DER. Never throw; diagnostics go to the thread's trace. */
#ifndef QEL_COMMON_QELPARAM_H
#define QEL_COMMON_QELPARAM_H

#include <stdint.h>

#include <openssl/bio.h>
#include <openssl/pkcs7.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Media in the low four bits of `kind`. */
#define QEL_PARAM_FILENAME 1 /* data: a narrow path */
#define QEL_PARAM_FILE 2     /* data: an open FILE* */
#define QEL_PARAM_MEMORY 3   /* data and length */
#define QEL_PARAM_BIO 4      /* data: the caller's BIO */
#define QEL_PARAM_PKCS7 8    /* data: a PKCS7 object */
/* Encodings: the low eight bits of `kind` from 16 to 31 are PEM, from 32
 * to 47 DER (35 is a DER memory buffer). */
#define QEL_PARAM_PEM 16
#define QEL_PARAM_DER 32

/* Modes. */
#define QEL_PARAM_READ 1
#define QEL_PARAM_WRITE 2
#define QEL_PARAM_NONE 3

typedef struct QEL_Param_st {
    void* data;
    uint32_t length;
    uint32_t kind;
} QEL_Param;

/* A BIO over the parameter, or null (mode 3 silently). A FILE is closed
 * when the BIO is freed; the caller's BIO is handed back itself. */
BIO* QEL_Param_BioOpen(QEL_Param* param, int mode);
/* 0 or -1. A memory parameter closed in any mode but read receives the
 * written bytes (free them with OPENSSL_free) and their length; the
 * caller's BIO stays open. */
int QEL_Param_BioClose(QEL_Param* param, int mode, BIO* bio);

/* Mode 1: the PKCS7 read from the parameter (the parameter's own object for
 * medium 8); mode 2: a new empty PKCS7; mode 3: null. */
PKCS7* QEL_Param_Pkcs7Open(QEL_Param* param, int mode);
/* Mode 1 frees the object (not the parameter's own); other modes write it
 * to the parameter as PEM or DER and free it, or hand it over (medium 8).
 * 0 or -1. */
int QEL_Param_Pkcs7Close(QEL_Param* param, int mode, PKCS7* pkcs7);

#ifdef __cplusplus
}
#endif

#endif

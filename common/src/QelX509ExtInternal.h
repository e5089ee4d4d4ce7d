/* Shared by the OpenSSL add-on's sources; not part of the public API. */
#ifndef QEL_COMMON_QELX509EXTINTERNAL_H
#define QEL_COMMON_QELX509EXTINTERNAL_H

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509v3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 once QEL_Obj_AddAll has registered the objects. */
int QEL_Obj_Added(void);
/* Registers the objects when not done yet; 0 or -1. */
int QelX509Ext_EnsureObjects(void);
/* The number of a dotted OID, or NID_undef (traced). */
int QelX509Ext_Nid(const char* oid);

/* Builds and installs a handler for `nid`; an already installed one is
 * kept. 0 or -1. */
int QelX509Ext_Register(int nid, ASN1_ITEM_EXP* it, X509V3_EXT_I2S i2s, X509V3_EXT_I2R i2r, X509V3_EXT_R2I r2i);

/* Prints a string as OpenSSL prints ASN.1 strings (non-printable bytes as
 * '.'). 1 or 0. */
int QelX509Ext_PrintString(BIO* out, const ASN1_STRING* text);

/* DER/PEM conversions of any OpenSSL object type, given its coders. */
typedef void* (*QELint_DerReader)(const unsigned char** in, long length);
typedef int (*QELint_DerWriter)(const void* object, unsigned char** out);
typedef int (*QELint_PemWriter)(BIO* bio, const void* object);
typedef void* (*QELint_PemReader)(BIO* bio);
typedef void (*QELint_Free)(void* object);

int QELint_Int2Pem(QELint_PemWriter writer, const void* object, char** pem);
int QELint_Der2Pem(QELint_PemWriter writer, QELint_Free freeObject, QELint_DerReader reader,
                   const unsigned char* der, long length, char** pem, void** object);
int QELint_Pem2Der(QELint_PemReader reader, QELint_Free freeObject, QELint_DerWriter writer, const char* pem,
                   unsigned char** der, long* length, void** object);

#ifdef __cplusplus
}
#endif

#endif

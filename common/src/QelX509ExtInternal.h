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

#ifdef __cplusplus
}
#endif

#endif

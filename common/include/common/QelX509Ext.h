/* OpenSSL preparation for the authority's certificates: start-up, the
 * object identifiers they carry, and decoders/printers of their extensions.
 * Every function returns 0 on success and -1 on failure, traced through
 * qel_bt. Run the registrations once, before other threads use OpenSSL. */
#ifndef QEL_COMMON_QELX509EXT_H
#define QEL_COMMON_QELX509EXT_H

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the crypto library: error strings, all ciphers and digests. */
void QEL_OpenSSL_Crypto_Startup(void);

/* The legacy provider holds MD4, single DES, RC2 and RC4. Loaded on first use,
 * beside the default provider; -1 (with an error on OpenSSL's queue naming
 * the provider) when it is not installed. */
int QEL_OpenSSL_LegacyProvider_Load(void);
/* Fetch a digest or cipher by name, loading the legacy provider first for
 * MD4, DES, RC2 and RC4. Null when unavailable; free with EVP_MD_free /
 * EVP_CIPHER_free. */
EVP_MD* QEL_EVP_MD_fetch(const char* name);
EVP_CIPHER* QEL_EVP_CIPHER_fetch(const char* name);

/* The text of OpenSSL's error queue (malloc'ed, or null when empty): the
 * trace's error source number 1. */
char* QEL_OpenSSL_ErrorText(void);

/* Registers the authority's object identifiers (and the ETSI and PSD2 ones
 * this OpenSSL lacks) once per process. */
int QEL_Obj_AddAll(void);
/* Forgets that the objects were registered, for OpenSSL's clean-up: the
 * next QEL_Obj_AddAll registers again what OpenSSL no longer knows. */
void QEL_Obj_ClearAdded(void);

/* All eight handlers in order; stops at the first failure. */
int QEL_X509Ext_AddAll(void);
int QEL_X509Ext_CommonPkiCertHash_Add(void);
int QEL_X509Ext_ExpiredCertsOnCRL_Add(void);
int QEL_X509Ext_QelCertInterconnection_Add(void);
int QEL_X509Ext_QelStatements_Add(void);
int QEL_X509Ext_QelMobileSignature_Add(void);
int QEL_X509Ext_QelDuoraId_Add(void);
int QEL_X509Ext_QcStatements_Add(void);
int QEL_X509Ext_QcStatements_BadPDS_Add(void); /* the same handler */
/* OpenSSL keeps its own subjectAltName handler, which cannot be replaced:
 * this only makes sure the objects are known. Print subjectAltName with
 * QEL_X509Ext_SubjectAltName_Print or QEL_X509V3_EXT_print instead. */
int QEL_X509Ext_SubjectAltName_Add(void);

/* Prints a subjectAltName as OpenSSL does, except that an otherName shows
 * "othername:<type name>:<value>" for msUPN, Qel User ID, Brel IK and Brel
 * IDS. 1 on success, 0 on failure (as X509V3_EXT_print). */
int QEL_X509Ext_SubjectAltName_Print(BIO* out, X509_EXTENSION* extension, unsigned long flags, int indent);
/* X509V3_EXT_print, routing subjectAltName to the printer above. */
int QEL_X509V3_EXT_print(BIO* out, X509_EXTENSION* extension, unsigned long flags, int indent);

/* A malloc'ed copy of the Duora ID string, or null. */
char* QEL_X509Ext_QelDuoraId_GetData(X509_EXTENSION* extension);
/* Decodes the certificate-interconnection extension; each out may be null;
 * texts are malloc'ed (null when absent), master is 1 when set. */
int QEL_X509Ext_QelCertInterconnection_GetData(X509_EXTENSION* extension, char** id, long* certCount, int* master,
                                               char** productName);

/* ---- reading certificates and names ---- */

/* "othername", "email", "dns", "x400", "dirname", "ediparty", "uri", "ip",
 * "rid", or "unknown" for a GENERAL_NAME type number. */
const char* qel_genname_type_text(int type);

/* The names of one type (0 othername, 1 email, 2 dns, 6 uri, 7 ip) in a
 * subjectAltName, in its order, as a null-terminated array of malloc'ed
 * texts (free each, then the array). othername values may be limited to
 * one dotted type OID. ip: "a.b.c.d" or eight "%X" groups joined by ':'.
 * Null for another type, an extension that does not decode, or short
 * memory; an array with only the terminator when no name has the type. */
char** QEL_X509Ext_SubjectAltName_GetData(X509_EXTENSION* extension, int type, const char* otherNameOid);

/* The name printed in RFC 2253 form in the certificate's own RDN order
 * (flags 0: ',' and '+' separators, unknown fields dumped; other flags get
 * the RFC 2253 string flags added), escapes removed, converted to
 * `charset`. Malloc'ed; null for null arguments, an empty name or a text
 * the set cannot hold. */
char* QEL_X509Name_Print(X509_NAME* name, const char* charset, unsigned long flags);

/* DER certificate to PEM text and/or an X509 object (each out may be null;
 * both malloc'ed / owned by the caller). 0 or -1. */
int QEL_X509Cer_DER2PEM(const unsigned char* der, long length, char** pem, X509** certificate);
/* The first PEM certificate of a text to DER bytes (followed by an uncounted
 * zero byte) and/or an X509 object. 0 or -1. */
int QEL_X509Cer_PEM2DER(const char* pem, unsigned char** der, long* length, X509** certificate);
/* A certificate as malloc'ed PEM text. 0 or -1. */
int QEL_X509Cer_Int2PEM(X509* certificate, char** pem);

#ifdef __cplusplus
}
#endif

#endif

/* QelPennon, the client signing library: its C interface.
 *
 * Every function returns a status: 0 on success, an NTE_ code of the table
 * below, or a family code (high 16 bits) with the failing library's own code
 * (low 16 bits); OvkGetErrorMessage gives its text. Call OvkInitializeLogging
 * (optional), then OvkInitializeLibrary before any other function, and
 * OvkFinalizeLibrary at the end; until the library is started every other
 * function answers OVK_E_INIT_FAILED.
 *
 * Results that are not plain numbers or handles come in buffers that the
 * library allocates and the host releases with OvkFreeBuffer: narrow text
 * (NUL-terminated), wide text (UTF-16, NUL-terminated) or bytes (with their
 * length in a separate output). An empty result is a null pointer.
 *
 * Wide texts are UTF-16 (char16_t). Handles are opaque. */
#ifndef QEL_PENNON_QELPENNON_H
#define QEL_PENNON_QELPENNON_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(QEL_PENNON_BUILD)
#define OVK_API __attribute__((visibility("default")))
#else
#define OVK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the interface itself. */
#define OVK_NTE_NO_MEMORY ((int32_t)0x8009000E)
#define OVK_NTE_NOT_FOUND ((int32_t)0x80090011)
#define OVK_NTE_FAIL ((int32_t)0x80090020)
#define OVK_NTE_INVALID_HANDLE ((int32_t)0x80090026)
#define OVK_NTE_INVALID_PARAMETER ((int32_t)0x80090027)

/* Families: the failing library's code is in the low 16 bits. */
#define OVK_FAMILY_CRYPT ((int32_t)0x87810000)
#define OVK_FAMILY_TSP ((int32_t)0x87830000)
#define OVK_FAMILY_CERTMGR ((int32_t)0x87840000)
#define OVK_FAMILY_PADES ((int32_t)0x87850000)
#define OVK_FAMILY_PDFCORE ((int32_t)0x87860000)
#define OVK_FAMILY_HTTP ((int32_t)0x87870000)

/* Start-up or logging set-up failed, or the library is not started. */
#define OVK_E_INIT_FAILED ((int32_t)0x87850082)
/* Shutdown failed. */
#define OVK_E_FINALIZE_FAILED ((int32_t)0x87850083)
/* The function is not available in this build. */
#define OVK_E_NOT_IMPLEMENTED ((int32_t)0x87850069)

/* The host's logging table. Any member may be null. Yes/no answers count
 * by their low byte. Texts are NUL-terminated UTF-16. The callbacks may be
 * called from several threads at once. The library copies the table. */
typedef struct OvkLogCallbacks {
    int (*Create)(const char16_t* name, void** handle);
    void (*Release)(void* handle);
    int (*IsFatalEnabled)(void* handle);
    int (*IsErrorEnabled)(void* handle);
    int (*IsWarningEnabled)(void* handle);
    int (*IsInfoEnabled)(void* handle);
    int (*IsDebugEnabled)(void* handle);
    void (*Fatal)(void* handle, const char16_t* text);
    void (*Error)(void* handle, const char16_t* text);
    void (*Warning)(void* handle, const char16_t* text);
    void (*Info)(void* handle, const char16_t* text);
    void (*Debug)(void* handle, const char16_t* text);
} OvkLogCallbacks;

typedef struct CertStoreHandle CertStoreHandle;
typedef struct CertificateHandle CertificateHandle;
typedef struct TimeStampHandle TimeStampHandle;
typedef struct CmsHandle CmsHandle;
typedef struct CadesHandle CadesHandle;
typedef struct PadesHandle PadesHandle;
typedef struct CipherHandle CipherHandle;

/* The time-stamp client of the library (OvkSetTimeStampOptions).
 * clientKind: 1 libcurl, 2 libcurl through the proxy below; 3 to 5 the
 * WinINet client with the system's proxy, direct, or the proxy below; 6 to 8
 * the WinHTTP client with the default proxy, none, or the proxy below.
 * hashAlgorithm: 1 SHA-1, 2 SHA-224, 3 SHA-256, 4 SHA-384, 5 SHA-512.
 * authKind: 2 HTTP Basic with userName and password, 3 TLS client
 * certificate (*clientCertificate), any other none. The library copies
 * what it needs. */
typedef struct TimeStampOptions {
    int32_t clientKind;
    const char16_t* proxyUrl;
    const char16_t* proxyUserName;
    const char16_t* proxyPassword;
    const char16_t* tsaUrl;
    int32_t hashAlgorithm;
    const char* policyOid;
    int32_t authKind;
    const char16_t* userName;
    const char16_t* password;
    CertificateHandle* const* clientCertificate;
} TimeStampOptions;

/* A visible signature: the page (0-based, negative from the end), the box
 * in user units, its text and two optional images (Base64 of a JPEG, PNG or
 * GIF file). */
typedef struct PadesVisibleSignature {
    int32_t page;
    float left;
    float bottom;
    float width;
    float height;
    const char16_t* description;
    const char* image;
    const char* backgroundImage;
} PadesVisibleSignature;

/* profile: 0 PAdES-BES, 2 PAdES-Basic, 3 document time stamp.
 * signatureTimeStamp 1: the signature gets a signature time stamp. */
typedef struct PadesSignParams {
    int32_t profile;
    const char16_t* location;
    const char16_t* signerName;
    const char16_t* reason;
    int32_t signatureTimeStamp;
    const PadesVisibleSignature* visible;
} PadesSignParams;

/* Library frame */
OVK_API int32_t OvkInitializeLibrary(const char16_t* homePath);
OVK_API int32_t OvkFinalizeLibrary(void);
OVK_API int32_t OvkInitializeLogging(const OvkLogCallbacks* callbacks);
OVK_API int32_t OvkGetVersionLibrary(char16_t** out);
OVK_API int32_t OvkGetErrorMessage(int32_t code, int32_t language, char16_t** out);
OVK_API int32_t OvkFreeBuffer(void* buffer);

/* Certificates */
OVK_API int32_t OvkLoadCertificateDer(const unsigned char* der, int32_t length, CertificateHandle** out);
OVK_API int32_t OvkLoadCertificatePem(const char* pem, CertificateHandle** out);
OVK_API int32_t OvkFreeCertificate(CertificateHandle* certificate);
OVK_API int32_t OvkCompareCertificate(CertificateHandle* first, CertificateHandle* second, int32_t* out);
OVK_API int32_t OvkCompareCertificateSubject(CertificateHandle* first, CertificateHandle* second, int32_t* out);
OVK_API int32_t OvkCompareCertificateIssuer(CertificateHandle* first, CertificateHandle* second, int32_t* out);
OVK_API int32_t OvkCompareCertificateIssuerAndSerial(CertificateHandle* first, CertificateHandle* second,
                                                     int32_t* out);
OVK_API int32_t OvkGetCertificateSubject(CertificateHandle* certificate, unsigned char** out, int32_t* outLength);
OVK_API int32_t OvkGetCertificateIssuer(CertificateHandle* certificate, unsigned char** out, int32_t* outLength);
OVK_API int32_t OvkGetCertificateSubjectName(CertificateHandle* certificate, int32_t attribute, char16_t** out);
OVK_API int32_t OvkGetCertificateIssuerName(CertificateHandle* certificate, int32_t attribute, char16_t** out);
OVK_API int32_t OvkGetCertificateSubjectStrX500(CertificateHandle* certificate, char16_t** out);
OVK_API int32_t OvkGetCertificateIssuerStrX500(CertificateHandle* certificate, char16_t** out);
OVK_API int32_t OvkGetCertificateSerialNumDec(CertificateHandle* certificate, char** out);
OVK_API int32_t OvkGetCertificateSerialNumHex(CertificateHandle* certificate, char** out);
OVK_API int32_t OvkGetCertificateHashAlgName(CertificateHandle* certificate, char** out);
OVK_API int32_t OvkGetCertificateSignatureAlgName(CertificateHandle* certificate, char** out);
OVK_API int32_t OvkGetCertificateVersion(CertificateHandle* certificate, int32_t* out);
OVK_API int32_t OvkGetCertificateKeyUsage(CertificateHandle* certificate, int32_t* out);
OVK_API int32_t OvkGetCertificateNotBefore(CertificateHandle* certificate, int64_t* out);
OVK_API int32_t OvkGetCertificateNotAfter(CertificateHandle* certificate, int64_t* out);
OVK_API int32_t OvkGetCertificateTimeToExpiration(CertificateHandle* certificate, double* out);
OVK_API int32_t OvkGetCertificateSubjectAltNameCount(CertificateHandle* certificate, int32_t kind, int32_t* out);
OVK_API int32_t OvkGetCertificateSubjectAltName(CertificateHandle* certificate, int32_t kind, int32_t index,
                                                char16_t** out);
OVK_API int32_t OvkIsQualifiedCertificate(CertificateHandle* certificate, int32_t* out);
OVK_API int32_t OvkIsQualifiedCertificateOnQscd(CertificateHandle* certificate, int32_t* out);
OVK_API int32_t OvkIsQelDuoraCertificate(CertificateHandle* certificate, int32_t* out);
OVK_API int32_t OvkVerifyCertificateTimeValidity(CertificateHandle* certificate);

/* Certificate stores and PKCS#11 */
OVK_API int32_t OvkOpenWinCertStore(const char16_t* storeName, int32_t localMachine, CertStoreHandle** out);
OVK_API int32_t OvkOpenWinCardCertStore(CertStoreHandle** out);
OVK_API int32_t OvkOpenPkcs11CertStore(CertStoreHandle** out);
OVK_API int32_t OvkOpenMemCertStore(const char* data, const char16_t* password, CertStoreHandle** out);
OVK_API int32_t OvkOpenMemCertStorePem(const char* pem, CertStoreHandle** out);
OVK_API int32_t OvkCloseCertStore(CertStoreHandle* store);
OVK_API int32_t OvkGetCountCertificates(CertStoreHandle* store, int32_t* out);
OVK_API int32_t OvkGetCertificateDer(CertStoreHandle* store, int32_t index, unsigned char** out, int32_t* outLength);
OVK_API int32_t OvkGetCertificatePem(CertStoreHandle* store, int32_t index, char** out);
OVK_API int32_t OvkGetCertificate(CertStoreHandle* store, int32_t index, CertificateHandle** out);
OVK_API int32_t OvkFindCertificateDer(CertStoreHandle* store, const unsigned char* der, int32_t length,
                                      int32_t searchType, int32_t startIndex, int32_t* out);
OVK_API int32_t OvkFindCertificatePem(CertStoreHandle* store, const char* pem, int32_t searchType,
                                      int32_t startIndex, int32_t* out);
OVK_API int32_t OvkSetCertStoreCa(CertStoreHandle* store);
OVK_API int32_t OvkSetCertStoreRoot(CertStoreHandle* store);
OVK_API int32_t OvkInitializePkcs11(void);
OVK_API int32_t OvkFinalizePkcs11(void);

/* CMS and CAdES */
OVK_API int32_t OvkSignCms(CertStoreHandle* store, const char* certificate, const char* content, char** out);
OVK_API int32_t OvkSignCmsDetached(CertStoreHandle* store, const char* certificate, const char* content, char** out);
OVK_API int32_t OvkSignCades(int32_t profile, CertStoreHandle* store, const char* certificate, const char* content,
                             char** out);
OVK_API int32_t OvkSignCadesDetached(int32_t profile, CertStoreHandle* store, const char* certificate,
                                     const char* content, char** out);
OVK_API int32_t OvkCoSignCms(CertStoreHandle* store, const char* certificate, const char* signature, char** out);
OVK_API int32_t OvkCoSignCmsDetached(CertStoreHandle* store, const char* certificate, const char* signature,
                                     const char* content, char** out);
OVK_API int32_t OvkCoSignCades(int32_t profile, CertStoreHandle* store, const char* certificate,
                               const char* signature, char** out);
OVK_API int32_t OvkCoSignCadesDetached(int32_t profile, CertStoreHandle* store, const char* certificate,
                                       const char* signature, const char* content, char** out);
OVK_API int32_t OvkUpgradeCades(int32_t profile, const char* signature, char** out);
OVK_API int32_t OvkUpgradeCadesDetached(int32_t profile, const char* signature, const char* content, char** out);
OVK_API int32_t OvkOpenCms(const char* signature, CmsHandle** out);
OVK_API int32_t OvkOpenCades(const char* signature, CadesHandle** out);
OVK_API int32_t OvkCloseCms(CmsHandle* handle);
OVK_API int32_t OvkCloseCades(CadesHandle* handle);
OVK_API int32_t OvkGetCmsCountSignatures(CmsHandle* handle, int32_t* out);
OVK_API int32_t OvkGetCadesCountSignatures(CadesHandle* handle, int32_t* out);
OVK_API int32_t OvkGetCmsSignatureCertificateDer(CmsHandle* handle, int32_t index, unsigned char** out,
                                                 int32_t* outLength);
OVK_API int32_t OvkGetCadesSignatureCertificateDer(CadesHandle* handle, int32_t index, unsigned char** out,
                                                   int32_t* outLength);
OVK_API int32_t OvkGetCmsSignatureCertificatePem(CmsHandle* handle, int32_t index, char** out);
OVK_API int32_t OvkGetCadesSignatureCertificatePem(CadesHandle* handle, int32_t index, char** out);
OVK_API int32_t OvkGetCmsSignatureCertificate(CmsHandle* handle, int32_t index, CertificateHandle** out);
OVK_API int32_t OvkGetCadesSignatureCertificate(CadesHandle* handle, int32_t index, CertificateHandle** out);
OVK_API int32_t OvkGetCadesSignatureProfile(CadesHandle* handle, int32_t index, int32_t* out);
OVK_API int32_t OvkGetCadesSignatureCountTimeStamps(CadesHandle* handle, int32_t index, int32_t* out);
OVK_API int32_t OvkGetCadesSignatureTimeStampDer(CadesHandle* handle, int32_t index, int32_t timeStampIndex,
                                                 unsigned char** out, int32_t* outLength);
OVK_API int32_t OvkGetCadesSignatureTimeStamp(CadesHandle* handle, int32_t index, int32_t timeStampIndex,
                                              TimeStampHandle** out);

/* PAdES and time stamps */
OVK_API int32_t OvkSetTimeStampOptions(const TimeStampOptions* options);
OVK_API int32_t OvkSetPadesFont(const char16_t* fontPath);
OVK_API int32_t OvkSignPades(const PadesSignParams* params, CertStoreHandle* store, const char* certificate,
                             const char* pdf, char** out);
OVK_API int32_t OvkTimeStampPades(const char* pdf, char** out);
OVK_API int32_t OvkOpenPades(const char* pdf, PadesHandle** out);
OVK_API int32_t OvkClosePades(PadesHandle* handle);
OVK_API int32_t OvkGetPadesCountSignatures(PadesHandle* handle, int32_t* out);
OVK_API int32_t OvkGetPadesSignatureProfile(PadesHandle* handle, int32_t index, int32_t* out);
OVK_API int32_t OvkGetPadesSignatureCertificateSubject(PadesHandle* handle, int32_t index, unsigned char** out,
                                                       int32_t* outLength);
OVK_API int32_t OvkGetPadesSignatureTimeStampDer(PadesHandle* handle, int32_t index, unsigned char** out,
                                                 int32_t* outLength);
OVK_API int32_t OvkGetPadesSignatureTimeStamp(PadesHandle* handle, int32_t index, TimeStampHandle** out);
OVK_API int32_t OvkLoadTimeStampDer(const unsigned char* der, int32_t length, TimeStampHandle** out);
OVK_API int32_t OvkFreeTimeStamp(TimeStampHandle* handle);
OVK_API int32_t OvkGetTimeStampCertificateDer(TimeStampHandle* handle, unsigned char** out, int32_t* outLength);
OVK_API int32_t OvkGetTimeStampCertificatePem(TimeStampHandle* handle, char** out);
OVK_API int32_t OvkGetTimeStampCertificate(TimeStampHandle* handle, CertificateHandle** out);
OVK_API int32_t OvkGetTimeStampGeneralizedTime(TimeStampHandle* handle, char** out);
OVK_API int32_t OvkGetTimeStampNonceHex(TimeStampHandle* handle, char** out);
OVK_API int32_t OvkGetTimeStampPolicyOid(TimeStampHandle* handle, char** out);
OVK_API int32_t OvkGetTimeStampSerialNumHex(TimeStampHandle* handle, char** out);
OVK_API int32_t OvkGetTimeStampTime(TimeStampHandle* handle, int64_t* out);
OVK_API int32_t OvkGetTimeStampVersion(TimeStampHandle* handle, int32_t* out);

/* Hashes, ciphers, Base64 and keys */
OVK_API int32_t OvkBase64Decode(const char* text, unsigned char** out, int32_t* outLength);
OVK_API int32_t OvkBase64Encode(const unsigned char* data, int32_t length, char** out);
OVK_API int32_t OvkComputeHash(const char* data, int32_t hashType, char** out);
OVK_API int32_t OvkCertificatePublicEncrypt(const char* certificate, const char* data, char** out);
OVK_API int32_t OvkCertificatePrivateDecrypt(CertStoreHandle* store, const char* certificate, const char* data,
                                             char** out);
OVK_API int32_t OvkCreateCipher(int32_t algorithm, int32_t mode, CipherHandle** out);
OVK_API int32_t OvkFreeCipher(CipherHandle* cipher);
OVK_API int32_t OvkGenerateSecretKey(CipherHandle* cipher, char** out);
OVK_API int32_t OvkEncryptInit(CipherHandle* cipher, const char* key, const char* iv, int32_t noPadding);
OVK_API int32_t OvkDecryptInit(CipherHandle* cipher, const char* key, const char* iv, int32_t noPadding);
OVK_API int32_t OvkEncryptUpdate(CipherHandle* cipher, const char* data, char** out);
OVK_API int32_t OvkDecryptUpdate(CipherHandle* cipher, const char* data, char** out);
OVK_API int32_t OvkEncryptFinal(CipherHandle* cipher, char** out);
OVK_API int32_t OvkDecryptFinal(CipherHandle* cipher, char** out);

#ifdef __cplusplus
}
#endif

#endif

/* QelPennonExt, the signing extension over the client signing library: its C
 * interface.
 *
 * A host loads the library, calls OvkxInitializeLibrary with the folder that
 * holds the extension's files (ending with "/"), then the other functions,
 * and OvkxFinalizeLibrary at the end. Every function returns 0 or an error
 * code: the extension's own codes are 0x8782xxxx, those of the client
 * signing library pass through unchanged. Texts are UTF-8; a text result is
 * a new buffer that the host releases with OvkxFreeBuffer. The functions
 * share process-wide state without a lock: call them from one thread at a
 * time. */
#ifndef QEL_PENNONEXT_QELPENNONEXT_H
#define QEL_PENNONEXT_QELPENNONEXT_H

#include <stdint.h>

#if defined(QEL_PENNONEXT_BUILD)
#define OVKX_API __attribute__((visibility("default")))
#else
#define OVKX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define OVKX_E_INIT ((int32_t)0x87820001)
#define OVKX_E_FILE_READ ((int32_t)0x87820002)
#define OVKX_E_HASH_ALGORITHM ((int32_t)0x87820004)
#define OVKX_E_NO_MEMORY ((int32_t)0x87820005)
#define OVKX_E_NOT_LOADED ((int32_t)0x87820006)
#define OVKX_E_ENTRY_POINT ((int32_t)0x87820007)
#define OVKX_E_SIGNER_NOT_FOUND ((int32_t)0x87820008)
#define OVKX_E_SIGNER_NOT_IN_STORE ((int32_t)0x87820009)
#define OVKX_E_STATE ((int32_t)0x8782000a)
#define OVKX_E_INVALID_ARGUMENT ((int32_t)0x87820011)
#define OVKX_E_HTTP ((int32_t)0x87820012)
#define OVKX_E_CONTENT_NOT_FOUND ((int32_t)0x87820013)
#define OVKX_E_INDEX ((int32_t)0x87820014)
#define OVKX_E_FILE ((int32_t)0x87820015)
#define OVKX_E_BASE64 ((int32_t)0x87820016)
#define OVKX_E_NO_FILE_CHOSEN ((int32_t)0x87820017)
#define OVKX_E_PROPERTIES ((int32_t)0x87820018)
#define OVKX_E_SIGNER_NOT_VALID ((int32_t)0x87820019)
#define OVKX_E_CIPHER_SESSION ((int32_t)0x8782001a)
#define OVKX_E_CIPHER_ALGORITHM ((int32_t)0x8782001b)
#define OVKX_E_FILTER ((int32_t)0x8782001c)
#define OVKX_E_UNEXPECTED ((int32_t)0x878200ff)

/* Loads libQelPennon.so from homePath (an absolute or relative folder that
 * ends with "/") and starts it; 0 at once when this thread already did. */
OVKX_API int32_t OvkxInitializeLibrary(const char* homePath);
/* Stops and unloads the client signing library for the whole process. */
OVKX_API int32_t OvkxFinalizeLibrary(void);
/* "QelPennonExt v1.7.0.0". */
OVKX_API int32_t OvkxGetAbout(char** version);
/* The client signing library's text of a code; its not-found code for codes
 * it does not know (the extension's own among them). */
OVKX_API int32_t OvkxGetErrorMessage(int32_t code, int32_t lang, char** msg);
/* Releases a buffer of any Ovkx function; null is ignored. */
OVKX_API int32_t OvkxFreeBuffer(void* buffer);
/* Deletes the log file. */
OVKX_API int32_t OvkxLogClear(void);
/* The log file's text; 0 with *content untouched when there is none. */
OVKX_API int32_t OvkxLogGetContent(char** content);

/* Transfers. A download stores the body of a GET as a new content (its
 * content type, Content-Disposition names and transfer encoding kept) and
 * returns its ID, the reply's status and header lines; an upload posts a
 * content as the one part of a multipart/form-data body and returns the
 * status and the reply's header lines and body. Both send the cookie of
 * OvkxSetCookie (an empty text: none). A failed transfer gives 0x87820012
 * and stores nothing. */
OVKX_API int32_t OvkxContentDownload(const char* url, char** contentId, int32_t* httpStatus, char** httpResponse);
OVKX_API int32_t OvkxContentUpload(const char* contentId, const char* url, int32_t* httpStatus,
                                   char** httpResponse);
OVKX_API int32_t OvkxSetCookie(const char* data);

/* The desktop. A preview writes a content into the work folder as
 * "preview_<name>.<extension>" and opens it in the user's program; a local
 * file becomes a content; a content is saved where the user chooses (a
 * filter from the suggested name's extension); OvkxGetSignature gives the
 * stored data of an ID; OvkxGetFileHash the upper-case hexadecimal digests
 * ("SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512", ";"-separated) of a
 * file the user picks. No file chosen (also without a display): 0x87820017. */
OVKX_API int32_t OvkxContentPreview(const char* content, const char* extension);
OVKX_API int32_t OvkxContentLoadFile(const char* selectedFileName, char** contentId);
OVKX_API int32_t OvkxSaveToDisk(const char* content, const char* fileName, const char* dialogText);
OVKX_API int32_t OvkxGetSignature(const char* signedId, char** signedContent);
OVKX_API int32_t OvkxGetFileHash(const char* hashAlgs, const char* fileName, const char* dialogText,
                                 char** hashValues);
/* One value of every time stamp of a signed file the user picks (a PDF or
 * a CMS file): 1 serial number, 2 nonce (hexadecimal), 3 policy, 4 time. */
OVKX_API int32_t OvkxTimeStampGetValuesFromSignedFile(int32_t type, const char* fileName, const char* dialogText,
                                                      char** values);

/* Signatures with the signer (OvkxSignerGetCertificate) through the store
 * that the last OvkxCertificateLoadUserKeyStore... opened. A content is
 * base64 data or a content ID ("OVKX_..."): the signature of data is
 * returned as base64, that of a stored content is stored as a new content
 * (its names with ".p7m" or ".p7s"; a PAdES signature keeps them) whose ID
 * is returned. PAdES signatures take the PDF options below. */
OVKX_API int32_t OvkxCmsSign(const char* content, char** signedContent);
OVKX_API int32_t OvkxCmsSignDetached(const char* content, char** signedContent);
OVKX_API int32_t OvkxCmsCoSign(const char* content, char** signedContent);
OVKX_API int32_t OvkxCmsCoSignDetached(const char* content, const char* originalContent, char** signedContent);
OVKX_API int32_t OvkxCadesSign(const char* content, int32_t profile, char** signedContent);
OVKX_API int32_t OvkxCadesSignDetached(const char* content, int32_t profile, char** signedContent);
OVKX_API int32_t OvkxCadesCoSign(const char* content, int32_t profile, char** signedContent);
OVKX_API int32_t OvkxCadesCoSignDetached(const char* content, const char* originalContent, int32_t profile,
                                         char** signedContent);
OVKX_API int32_t OvkxPadesSign(const char* content, int32_t profile, char** signedContent);

/* A value of a PEM certificate: 1 serial number (decimal), 2 (hexadecimal),
 * 3 common name, 4 subject, 5 issuer, 6 "true" when valid now, 7 days to
 * expiry, 8 not before, 9 not after (dd.mm.yyyy, UTC), 10 SHA-1 thumbprint,
 * 11 qualified, 12 qualified on a QSCD; *value untouched when empty. */
OVKX_API int32_t OvkxCertificateGetValue(const char* certificate, uint32_t type, char** value);
/* The PEM text of the loaded user key store's certificate at index. */
OVKX_API int32_t OvkxCertificateEnumerateStore(int32_t index, char** certificate);
/* Loads the user key store from "MY" (cardStore 0) or the cards' store;
 * the number of certificates kept. */
OVKX_API int32_t OvkxCertificateLoadUserKeyStore(int32_t cardStore, int32_t* count, int32_t flags);
/* The same for the serial numbers of a ";"-separated list. */
OVKX_API int32_t OvkxCertificateLoadUserKeyStoreSN(int32_t cardStore, const char* serialNums, int32_t hexadecimal,
                                                   int32_t* count);
/* The same for a JSON filter of subject names and e-mail addresses. */
OVKX_API int32_t OvkxCertificateLoadUserKeyStoreJSON(int32_t cardStore, const char* jsonFilter, int32_t* count,
                                                     int32_t flags);
/* The signer kept in the properties, or the store's only certificate. */
OVKX_API int32_t OvkxSignerGetCertificate(char** certificate);
OVKX_API int32_t OvkxSignerSetCertificate(const char* certificate);

/* The appearance of the next PAdES signature. Type 3 (the default) is
 * invisible, 0 visible with the description, 1 visible with the images, 2
 * with both; page -1 is the last one. The getters report what the next
 * signature receives and leave their output untouched for a value it does
 * not carry. The images are base64 texts of image files. */
OVKX_API int32_t OvkxPdfOptionsGetDescription(char** description);
OVKX_API int32_t OvkxPdfOptionsSetDescription(const char* description);
OVKX_API int32_t OvkxPdfOptionsGetPdfSignReason(char** reason);
OVKX_API int32_t OvkxPdfOptionsSetPdfSignReason(const char* reason);
OVKX_API int32_t OvkxPdfOptionsGetSignaturePage(int32_t* page);
OVKX_API int32_t OvkxPdfOptionsSetSignaturePage(int32_t page);
OVKX_API int32_t OvkxPdfOptionsGetSignatureType(int32_t* type);
OVKX_API int32_t OvkxPdfOptionsSetSignatureType(int32_t type);
OVKX_API int32_t OvkxPdfOptionsGetSignerName(char** name);
OVKX_API int32_t OvkxPdfOptionsSetSignerName(const char* name);
OVKX_API int32_t OvkxPdfOptionsGetSignLocation(char** location);
OVKX_API int32_t OvkxPdfOptionsSetSignLocation(const char* location);
OVKX_API int32_t OvkxPdfOptionsGetPosX(float* posX);
OVKX_API int32_t OvkxPdfOptionsSetPosX(float posX);
OVKX_API int32_t OvkxPdfOptionsGetPosY(float* posY);
OVKX_API int32_t OvkxPdfOptionsSetPosY(float posY);
OVKX_API int32_t OvkxPdfOptionsGetWidth(float* width);
OVKX_API int32_t OvkxPdfOptionsSetWidth(float width);
OVKX_API int32_t OvkxPdfOptionsGetHeight(float* height);
OVKX_API int32_t OvkxPdfOptionsSetHeight(float height);
OVKX_API int32_t OvkxPdfOptionsLoadBackgroundImage(const char* image);
OVKX_API int32_t OvkxPdfOptionsLoadSignatureImage(const char* image);

/* AES sessions: "AES/ECB", "AES/CBC", either with "/PKCS5PADDING"; keys,
 * IVs and data are base64 texts. A key can be wrapped for a certificate
 * (PEM) and unwrapped with the private key of one in the store that the
 * user key store opened. */
OVKX_API int32_t OvkxEncryptCreateSession(const char* algorithm, char** sessionId);
OVKX_API int32_t OvkxEncryptCloseSession(const char* sessionId);
OVKX_API int32_t OvkxEncryptSetIV(const char* sessionId, const char* iv);
OVKX_API int32_t OvkxEncryptGenerateSecretKey(const char* sessionId, int32_t keyLength);
OVKX_API int32_t OvkxEncryptImportSecretKey(const char* sessionId, const char* key);
OVKX_API int32_t OvkxEncryptExportSecretKey(const char* sessionId, const char* exportCertificate,
                                            char** encryptedKey);
OVKX_API int32_t OvkxEncryptUpdate(const char* sessionId, const char* plainContent, char** cipherContent);
OVKX_API int32_t OvkxEncryptFinal(const char* sessionId, char** cipherContent);
OVKX_API int32_t OvkxDecryptSecretKey(const char* encryptedKey, const char* certificate,
                                      const char* exportCertificate, char** decryptedKey);

#ifdef __cplusplus
}
#endif

#endif

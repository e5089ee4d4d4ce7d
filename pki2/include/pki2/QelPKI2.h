/* The C interface of libQelPKI2.so. Every function answers 0 for success and
 * 1 for failure; every text handed out is freed with QelPKI2_Free. */
#ifndef QELPKI2_QELPKI2_H
#define QELPKI2_QELPKI2_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QELPKI2_API __attribute__((visibility("default")))
#else
#define QELPKI2_API
#endif

/* GUI options: 1 confirm each signature, 2 delete containers without asking,
 * 4 export private keys without asking, 8 take the first card. Flags bit 0
 * asked for OpenSSL's thread set-up, which OpenSSL 3 does by itself. */
QELPKI2_API int QelPKI2_Initialize(unsigned guiOptions, int flags);
QELPKI2_API int QelPKI2_Uninitialize(void);
/* One JSON request (UTF-8; null is the empty text) and its reply. */
QELPKI2_API int QelPKI2_ProcessJSON(const char* request, char** reply);
QELPKI2_API int QelPKI2_Free(const void* buffer);
/* A copy of the last error text, or null when there is none. */
QELPKI2_API int QelPKI2_GetError(char** out);
QELPKI2_API int QelPKI2_GetVersionString(char** out);
QELPKI2_API int QelPKI2_SetLanguage(const char* language);
QELPKI2_API int QelPKI2_SetCodePage(const char* codePage);
QELPKI2_API int QelPKI2_SetProfile(int profile);
QELPKI2_API int QelPKI2_SetSilent(int silent);
/* The table of twelve callbacks: create and release a logger handle (UTF-16
 * name), five level checks and five writers (fatal to debug, UTF-16 text). */
QELPKI2_API int QelPKI2_InitializeLogging(const void* callbacks);
QELPKI2_API int QelPKI2_UnInitializeLogging(void);

#ifdef __cplusplus
}
#endif

#endif

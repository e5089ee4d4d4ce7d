/* The time-stamp library the signer loads at run time (libtti.so, in place
 * of tti.dll): RFC 3161 requests, replies and tokens over OpenSSL's TS
 * functions. Every function returns 0 or one of the negative codes below.
 * Functions that write a variable number of bytes take the buffer and its
 * size in and out: without a buffer they only report the size needed, with
 * one too small they report it and answer TTI_BUFFER_TOO_SMALL. */
#ifndef QEL_TTI_TTI_H
#define QEL_TTI_TTI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TTI_EXPORT __attribute__((visibility("default")))

enum {
    TTI_OK = 0,
    TTI_INVALID_PARAMETER = -1,
    TTI_MEMORY_ERROR = -2,
    TTI_BUFFER_TOO_SMALL = -3,
    TTI_INTERNAL_BUFFER_ERROR = -4,
    TTI_UNEXPECTED_ASN_RESULT = -5,
    TTI_ASN_ERROR = -6,
    TTI_NOT_A_TOKEN = -7,
    TTI_SIGNATURE_ERROR = -8,
    TTI_BAD_STATUS = -9,
    TTI_NO_TOKEN = -10,
    TTI_SIZE_MISMATCH = -11,
    TTI_UNEXPECTED_RESPONSE = -12,
    TTI_NO_TSA_CERTIFICATE = -14,
    TTI_NO_TAC = -15,
    TTI_ESSCERTID_FAILED = -16,
    TTI_NO_TAC_TIMING_POLICY = -17,
    TTI_NOT_SUPPORTED = -18
};

/* Texts are zero-terminated 8-bit strings; unused bytes are zero. */
typedef struct TtiRequest {
    uint32_t size; /* sizeof(TtiRequest), 440 */
    char hashAlgorithm[128]; /* dotted object identifier */
    uint8_t hash[128];
    uint32_t hashLength;
    char policy[128]; /* dotted object identifier, empty for none */
    uint8_t nonce[40];
    uint32_t nonceLength;
    uint32_t certReq;
} TtiRequest;

typedef struct TtiStatusInfo {
    int32_t status; /* PKIStatus */
    char text[80];  /* the reply's status texts, cut to fit */
    int32_t failureInfo; /* the lowest PKIFailureInfo bit set, else 0 */
} TtiStatusInfo;

typedef struct TtiTstInfo {
    uint32_t size; /* sizeof(TtiTstInfo), 1044, set by the caller */
    uint32_t version;
    char policy[128];
    char hashAlgorithm[128];
    uint8_t hash[128];
    uint32_t hashLength;
    uint8_t serial[40]; /* big-endian */
    uint32_t serialLength;
    char genTime[44]; /* the GeneralizedTime as the token has it */
    uint32_t ordering;
    uint8_t nonce[40]; /* big-endian */
    uint32_t nonceLength;
    char tsaName[512]; /* UTF-8, cut to fit */
} TtiTstInfo;

/* The DER TimeStampReq of the record (no extensions); `flags` is unused. */
TTI_EXPORT int TTI_EncodeTSQ_Ex(const TtiRequest* request, unsigned char* out, uint32_t* size, uint32_t flags);
/* Checks that the reply begins with one TimeStampResp; `length` becomes its
 * length when bytes follow it. On failure `responseCode` is OpenSSL's reason
 * code of the decoding error. */
TTI_EXPORT int TTI_UnpackTSR(const unsigned char* reply, uint32_t* length, int32_t* responseCode, uint32_t flags);
TTI_EXPORT int TTI_GetTSR_Status(TtiStatusInfo* status, const unsigned char* reply, uint32_t length);
TTI_EXPORT int TTI_GetTSR_EncodedToken(unsigned char* out, uint32_t* size, const unsigned char* reply,
                                       uint32_t length);
TTI_EXPORT int TTI_GetTST_TSTInfoEx(TtiTstInfo* info, const unsigned char* token, uint32_t length);
/* The certificate of the token's signer, DER. */
TTI_EXPORT int TTI_GetTST_TSACert(unsigned char* out, uint32_t* size, const unsigned char* token, uint32_t length);
/* The token's signature checked with the given certificate (DER), else with
 * the one in the token; no chain is built. */
TTI_EXPORT int TTI_VerifyTST_Signature(const unsigned char* token, uint32_t length, const unsigned char* certificate,
                                       uint32_t certificateLength);

/* Time attribute certificates are not supported: the TAC calls answer
 * TTI_NO_TAC (TTI_NO_TAC_TIMING_POLICY for the policy), and a token keeps
 * its certificates (TTI_RemoveAttrCerts leaves it as it is). */
TTI_EXPORT int TTI_GetTST_TimeAttributeCert(unsigned char* out, uint32_t* size, const unsigned char* token,
                                            uint32_t length);
TTI_EXPORT int TTI_GetTAC_TimingMetrics(const unsigned char* tac, uint32_t length, void* metrics);
TTI_EXPORT int TTI_GetTAC_TimingPolicy(const unsigned char* tac, uint32_t length, char* policy, uint32_t size);
TTI_EXPORT int TTI_GetTAC_CertInfoEx(const unsigned char* tac, uint32_t length, void* info);
TTI_EXPORT int TTI_RemoveAttrCerts(unsigned char* token, uint32_t* length);

/* Digests: Init makes a context, Update feeds it, Final writes the value
 * (size in and out, as above) and frees the context once it has written. */
#define TTI_DIGEST_FUNCTIONS(NAME)                                                                     \
    TTI_EXPORT int TTI_##NAME##_Init(void** context);                                                  \
    TTI_EXPORT int TTI_##NAME##_Update(void* context, const unsigned char* data, uint32_t length);     \
    TTI_EXPORT int TTI_##NAME##_Final(void* context, unsigned char* out, uint32_t* size);
TTI_DIGEST_FUNCTIONS(SHA1)
TTI_DIGEST_FUNCTIONS(SHA256)
TTI_DIGEST_FUNCTIONS(SHA384)
TTI_DIGEST_FUNCTIONS(SHA512)
TTI_DIGEST_FUNCTIONS(MD5)
#undef TTI_DIGEST_FUNCTIONS

#ifdef __cplusplus
}
#endif

#endif

/* The scripted PKCS#11 module of the library's tests: each test library
 * built from FakeModule.c keeps one script, reached through
 * FakeModule_Script() after dlopen of the same file. */
#ifndef QEL_CERTMGR_TESTS_FAKEMODULE_H
#define QEL_CERTMGR_TESTS_FAKEMODULE_H

#include <p11-kit/pkcs11.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FAKE_MAX_SLOTS 16
#define FAKE_MAX_OBJECTS 32
#define FAKE_MAX_ATTRIBUTES 16
#define FAKE_MAX_VALUE 64

/* Marks an attribute that the module reports as sensitive or unknown. */
#define FAKE_SENSITIVE ((CK_ULONG)-2)
#define FAKE_INVALID ((CK_ULONG)-3)

enum FakeFunction {
    FAKE_INITIALIZE,
    FAKE_FINALIZE,
    FAKE_GET_INFO,
    FAKE_GET_SLOT_LIST,
    FAKE_GET_SLOT_INFO,
    FAKE_GET_TOKEN_INFO,
    FAKE_INIT_TOKEN,
    FAKE_OPEN_SESSION,
    FAKE_CLOSE_SESSION,
    FAKE_LOGIN,
    FAKE_FIND_INIT,
    FAKE_FIND,
    FAKE_FIND_FINAL,
    FAKE_GET_ATTRIBUTE,
    FAKE_CREATE_OBJECT,
    FAKE_DESTROY_OBJECT,
    FAKE_PINPAD_LOGIN,
    FAKE_LOGOUT,
    FAKE_INIT_PIN,
    FAKE_SET_PIN,
    FAKE_GET_SESSION_INFO,
    FAKE_GET_READER_CARD_PAIR,
    FAKE_SIGN_INIT,
    FAKE_SIGN,
    FAKE_SIGN_FINAL,
    FAKE_GENERATE_KEY_PAIR,
    FAKE_GET_MECHANISM_LIST,
    FAKE_GET_MECHANISM_INFO,
    FAKE_FUNCTION_COUNT
};

typedef struct FakeSlot {
    char description[65];
    /* CKR_OK: a token; otherwise what C_GetTokenInfo answers. */
    CK_RV tokenResult;
    char label[33];
    CK_FLAGS extraTokenFlags;
    /* Flags taken away from the token's (CKF_TOKEN_INITIALIZED is set). */
    CK_FLAGS clearedTokenFlags;
} FakeSlot;

typedef struct FakeAttribute {
    CK_ATTRIBUTE_TYPE type;
    /* A length, FAKE_SENSITIVE or FAKE_INVALID. */
    CK_ULONG length;
    unsigned char value[FAKE_MAX_VALUE];
} FakeAttribute;

typedef struct FakeObject {
    unsigned count;
    FakeAttribute attributes[FAKE_MAX_ATTRIBUTES];
} FakeObject;

typedef struct FakeScript {
    char manufacturer[33];
    char description[33];
    unsigned slotCount;
    FakeSlot slots[FAKE_MAX_SLOTS];
    /* Slots added after each CKR_BUFFER_TOO_SMALL answer, this many times. */
    unsigned growBy;
    unsigned growTimes;

    /* Forced results by function (0: behave normally). A result forced for
     * C_GetAttributeValue applies only to attribute type forcedType. */
    CK_RV forced[FAKE_FUNCTION_COUNT];
    CK_ATTRIBUTE_TYPE forcedType;

    /* A lying module: filling attribute lieType succeeds and reports lieExtra
     * bytes more than it wrote (and than the buffer holds). */
    CK_ATTRIBUTE_TYPE lieType;
    CK_ULONG lieExtra;

    unsigned objectCount; /* handles are index + 1 */
    FakeObject objects[FAKE_MAX_OBJECTS];

    /* What the module saw. */
    unsigned calls[FAKE_FUNCTION_COUNT];
    unsigned slotListExCalls;
    CK_BBOOL lastInvalidateCache;
    unsigned slotListBufferSizes[8];
    unsigned findTemplateCount;
    unsigned initialized;
    void* coreDialog;
    unsigned setCoreDialogCalls;
    unsigned char lastInitTokenLabel[32];
    CK_ULONG lastInitTokenPinLength;
    CK_ULONG lastLoginPinLength;
    unsigned char lastLoginPin[32];
    CK_ULONG lastCreateTemplate[FAKE_MAX_ATTRIBUTES];
    unsigned lastCreateCount;
    CK_SESSION_HANDLE lastPseudoLoginSession;

    /* What C_GetSessionInfo answers. */
    CK_STATE sessionState;
    CK_FLAGS sessionFlags;
    /* The functions called, in order (the first FAKE_MAX_TRACE). */
#define FAKE_MAX_TRACE 64
    unsigned char trace[FAKE_MAX_TRACE];
    unsigned traceCount;
    CK_USER_TYPE lastLoginUser;
    CK_ULONG lastInitPinLength;
    CK_ULONG lastSetPinLengths[2];

    /* C_GetCardProperty (FAKE_CARD_PROPERTY): the serial length reported,
     * the calls and the last property asked. */
    CK_ULONG serialLength;
    unsigned cardPropertyCalls;
    CK_BYTE lastCardProperty;

    /* What C_GetReaderCardPair (FAKE_READER_CARD_PAIR) hands out, and
     * what takes the pair's lock for the caller as our module does (none:
     * the test takes it). */
    void* readerCardPair;
    void (*lockPair)(void* pair);

    /* Signing: the signature length (bytes 0xA0, 0xA1, ...), a result
     * forced on the filling C_Sign only, and a lie: the filling call of
     * C_Sign, C_SignFinal and C_GetMechanismList reports inflate more than
     * it was given room for. What C_SignInit saw. */
    CK_ULONG signatureLength;
    CK_RV signFillResult;
    CK_ULONG inflate;
    int signActive;
    CK_MECHANISM_TYPE lastSignMechanism;
    CK_OBJECT_HANDLE lastSignKey;
    CK_ULONG lastSignParameterLength;
    unsigned char lastSignParameter[64];
    CK_ULONG lastSignDataLength;

    /* The slot's mechanisms and what C_GetMechanismInfo answers for each. */
    unsigned mechanismCount;
    CK_MECHANISM_TYPE mechanisms[8];
    CK_MECHANISM_INFO mechanismInfo[8];

    /* C_GenerateKeyPair keeps the two templates as new objects; what it saw. */
    CK_MECHANISM_TYPE lastGenerateMechanism;
    unsigned lastGenerateCounts[2];
} FakeScript;

typedef FakeScript* (*FakeModule_ScriptFn)(void);

#ifdef __cplusplus
}
#endif

#endif

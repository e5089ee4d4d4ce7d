/* A PKCS#11 module that answers from the script of FakeModule.h. Built as
 * several test libraries: with the Tarnel vendor functions or without
 * (FAKE_NO_VENDOR, FAKE_NO_CORE_DIALOG), without C_GetFunctionList
 * (FAKE_NO_FUNCTION_LIST). */
#include "FakeModule.h"

#include <string.h>

/* Keeps a function in the dynamic symbol table even if the library is built with hidden
   visibility; a lookup by name after dlopen needs that. */
#define EXPORT __attribute__((visibility("default")))

/* Static, so it starts zeroed: no slots, no objects and no forced results until a test fills it
   in. */
static FakeScript g_script;
static CK_FUNCTION_LIST g_functions;
/* Objects handed out so far by the current search, which is also the last handle returned, as
   handles are index + 1. */
static unsigned g_findPosition;
/* One flag for the whole module, not one for each session. */
static int g_findActive;

EXPORT FakeScript* FakeModule_Script(void) { return &g_script; }

/* The common entry step of most functions: notes the call, then returns the scripted result.
   Counting comes first, so a call that is made to fail still shows up in calls and trace. */
static CK_RV Forced(enum FakeFunction function)
{
    g_script.calls[function]++;
    /* Once the trace is full, later calls are still counted but their order is lost. */
    if (g_script.traceCount < FAKE_MAX_TRACE)
        g_script.trace[g_script.traceCount++] = (unsigned char)function;
    return g_script.forced[function];
}

/* PKCS#11 text fields have a fixed width, are filled with blanks and carry no NUL. "Fake" in a 32
   byte field becomes 4 letters and 28 blanks; a longer text is cut at the width. */
static void Pad(unsigned char* field, size_t width, const char* text)
{
    size_t length = strlen(text);
    memset(field, ' ', width);
    memcpy(field, text, length < width ? length : width);
}

static CK_RV Initialize(CK_VOID_PTR args)
{
    (void)args;
    CK_RV rv = Forced(FAKE_INITIALIZE);
    /* A forced failure leaves the initialized flag as it was. */
    if (rv)
        return rv;
    if (g_script.initialized)
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    g_script.initialized = 1;
    return CKR_OK;
}

static CK_RV Finalize(CK_VOID_PTR reserved)
{
    (void)reserved;
    CK_RV rv = Forced(FAKE_FINALIZE);
    if (rv)
        return rv;
    if (!g_script.initialized)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    /* Only the flag is cleared. Objects, a running search and a running signature stay as they
       are. */
    g_script.initialized = 0;
    return CKR_OK;
}

static CK_RV GetInfo(CK_INFO_PTR info)
{
    CK_RV rv = Forced(FAKE_GET_INFO);
    if (rv)
        return rv;
    memset(info, 0, sizeof *info);
    info->cryptokiVersion.major = 2;
    info->cryptokiVersion.minor = 20;
    Pad(info->manufacturerID, sizeof info->manufacturerID, g_script.manufacturer);
    Pad(info->libraryDescription, sizeof info->libraryDescription, g_script.description);
    info->libraryVersion.major = 1;
    return CKR_OK;
}

/* Serves both C_GetSlotList and C_GetSlotListEx, so calls through either one count under
   FAKE_GET_SLOT_LIST and use up the same growTimes. */
static CK_RV SlotList(CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    CK_RV rv = Forced(FAKE_GET_SLOT_LIST);
    if (rv)
        return rv;
    if (!g_script.initialized)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    if (list) {
        /* Forced() has already counted this call, so the number is at least 1 and the index below
           cannot wrap. Sizing calls count too: after one sizing call, the first filling call is
           number 2 and its buffer size lands in entry 1. */
        unsigned call = g_script.calls[FAKE_GET_SLOT_LIST];
        if (call <= 8)
            g_script.slotListBufferSizes[call - 1] = (unsigned)*count;
        /* While growTimes lasts, even a large enough buffer is refused, as if slots had appeared
           between sizing and filling. With slotCount 1, growBy 2 and growTimes 1, a filling call
           with room for 1 is told 3; the next, with room for 3, gets ids 10, 11 and 12. */
        if (*count < g_script.slotCount || g_script.growTimes > 0) {
            if (g_script.growTimes > 0) {
                g_script.growTimes--;
                /* The total must stay within FAKE_MAX_SLOTS, because Slot() indexes the slots
                   array up to slotCount. */
                g_script.slotCount += g_script.growBy;
            }
            *count = g_script.slotCount;
            return CKR_BUFFER_TOO_SMALL;
        }
        /* Ids start at 10 so that they differ from indexes: a caller that passes index 0 as an id
           is refused. */
        for (unsigned i = 0; i < g_script.slotCount; ++i)
            list[i] = 10 + i;
    }
    *count = g_script.slotCount;
    return CKR_OK;
}

static CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    (void)present;
    return SlotList(list, count);
}

/* Turns an id back into its script entry, or NULL if the id was not handed out. With two slots, 10
   and 11 are found and 12 is not. */
static FakeSlot* Slot(CK_SLOT_ID id)
{
    if (id < 10 || id >= 10 + g_script.slotCount)
        return NULL;
    return &g_script.slots[id - 10];
}

static CK_RV GetSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info)
{
    CK_RV rv = Forced(FAKE_GET_SLOT_INFO);
    if (rv)
        return rv;
    FakeSlot* slot = Slot(id);
    if (!slot)
        return CKR_SLOT_ID_INVALID;
    memset(info, 0, sizeof *info);
    Pad(info->slotDescription, sizeof info->slotDescription, slot->description);
    Pad(info->manufacturerID, sizeof info->manufacturerID, "Fake");
    /* Any tokenResult other than CKR_OK hides the token here, so this flag and C_GetTokenInfo
       agree. */
    info->flags = CKF_REMOVABLE_DEVICE | (slot->tokenResult == CKR_OK ? CKF_TOKEN_PRESENT : 0);
    return CKR_OK;
}

static CK_RV GetTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info)
{
    CK_RV rv = Forced(FAKE_GET_TOKEN_INFO);
    if (rv)
        return rv;
    FakeSlot* slot = Slot(id);
    if (!slot)
        return CKR_SLOT_ID_INVALID;
    /* Checked before info is touched, so the caller's structure keeps its content on failure. */
    if (slot->tokenResult != CKR_OK)
        return slot->tokenResult;
    memset(info, 0, sizeof *info);
    Pad(info->label, sizeof info->label, slot->label);
    Pad(info->manufacturerID, sizeof info->manufacturerID, "Fake");
    Pad(info->model, sizeof info->model, "Model");
    Pad(info->serialNumber, sizeof info->serialNumber, "0001");
    /* Clearing comes last and wins over extraTokenFlags. A token that is not initialized is
       scripted by putting CKF_TOKEN_INITIALIZED in clearedTokenFlags. */
    info->flags = (CKF_TOKEN_INITIALIZED | slot->extraTokenFlags) & ~slot->clearedTokenFlags;
    return CKR_OK;
}

static CK_RV InitToken(CK_SLOT_ID id, CK_UTF8CHAR_PTR pin, CK_ULONG pinLength, CK_UTF8CHAR_PTR label)
{
    (void)id;
    (void)pin;
    CK_RV rv = Forced(FAKE_INIT_TOKEN);
    /* Recorded even when a failure is forced, so a test can check the arguments of a refused call.
       The label is read as exactly 32 bytes, blank padded and without a NUL. */
    memcpy(g_script.lastInitTokenLabel, label, 32);
    g_script.lastInitTokenPinLength = pinLength;
    return rv;
}

static CK_RV OpenSession(CK_SLOT_ID id, CK_FLAGS flags, CK_VOID_PTR app, CK_NOTIFY notify,
                         CK_SESSION_HANDLE_PTR session)
{
    (void)app;
    (void)notify;
    CK_RV rv = Forced(FAKE_OPEN_SESSION);
    if (rv)
        return rv;
    if (!Slot(id))
        return CKR_SLOT_ID_INVALID;
    /* A new session starts without a search, so one left open earlier does not make the next
       C_FindObjectsInit fail. */
    g_findActive = 0;
    /* Kept for C_GetSessionInfo, which therefore reports the flags of the session opened last,
       whatever handle it is given. */
    g_script.sessionFlags = flags;
    *session = 77;
    return CKR_OK;
}

static CK_RV CloseSession(CK_SESSION_HANDLE session)
{
    (void)session;
    return Forced(FAKE_CLOSE_SESSION);
}

static CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length)
{
    (void)session;
    /* Recorded before the forced result is looked up, so a rejected login can be inspected as
       well. */
    g_script.lastLoginUser = user;
    g_script.lastLoginPinLength = length;
    /* A null PIN, as used with a PIN pad, or one longer than the buffer leaves the bytes of an
       earlier login in place; lastLoginPinLength is updated regardless. */
    if (pin && length <= sizeof g_script.lastLoginPin)
        memcpy(g_script.lastLoginPin, pin, length);
    return Forced(FAKE_LOGIN);
}

/* The template is not matched against the objects, only its size is noted: each search walks all
   of them. */
static CK_RV FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count)
{
    (void)session;
    (void)attributes;
    CK_RV rv = Forced(FAKE_FIND_INIT);
    if (rv)
        return rv;
    /* Makes a caller that skipped C_FindObjectsFinal visible as an error. */
    if (g_findActive)
        return CKR_OPERATION_ACTIVE;
    g_script.findTemplateCount = (unsigned)count;
    g_findPosition = 0;
    g_findActive = 1;
    return CKR_OK;
}

static CK_RV FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR handles, CK_ULONG max, CK_ULONG_PTR found)
{
    (void)session;
    CK_RV rv = Forced(FAKE_FIND);
    if (rv)
        return rv;
    if (!g_findActive)
        return CKR_OPERATION_NOT_INITIALIZED;
    *found = 0;
    /* Continues where the previous call stopped. With 3 objects and max 2, the calls return
       handles 1 and 2, then 3, then none, which is how the caller learns that the search is done. */
    while (*found < max && g_findPosition < g_script.objectCount)
        handles[(*found)++] = ++g_findPosition;
    return CKR_OK;
}

static CK_RV FindObjectsFinal(CK_SESSION_HANDLE session)
{
    (void)session;
    /* The search ends even if the script forces a failure of this call. */
    g_findActive = 0;
    return Forced(FAKE_FIND_FINAL);
}

static CK_RV GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE handle, CK_ATTRIBUTE_PTR attributes,
                               CK_ULONG count)
{
    (void)session;
    /* Counted by hand instead of through Forced(), since a forced result depends on the attribute
       type asked for. These calls therefore do not appear in trace. */
    g_script.calls[FAKE_GET_ATTRIBUTE]++;
    if (handle < 1 || handle > g_script.objectCount)
        return CKR_OBJECT_HANDLE_INVALID;
    FakeObject* object = &g_script.objects[handle - 1];
    CK_RV result = CKR_OK;
    for (CK_ULONG i = 0; i < count; ++i) {
        /* Stops at once: attributes earlier in the template are already answered, later ones are
           left untouched. */
        if (g_script.forced[FAKE_GET_ATTRIBUTE] && attributes[i].type == g_script.forcedType)
            return g_script.forced[FAKE_GET_ATTRIBUTE];
        FakeAttribute* found = NULL;
        /* There is no break, so if a type is stored twice, the last entry counts. */
        for (unsigned j = 0; j < object->count; ++j)
            if (object->attributes[j].type == attributes[i].type)
                found = &object->attributes[j];
        /* The markers must be tested before any use of length, since they are huge values and not
           sizes. A bad attribute does not end the loop: the remaining ones are still answered, as
           PKCS#11 requires, and the result is that of the last one that failed. */
        if (!found || found->length == FAKE_INVALID) {
            attributes[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
            result = CKR_ATTRIBUTE_TYPE_INVALID;
        } else if (found->length == FAKE_SENSITIVE) {
            attributes[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
            result = CKR_ATTRIBUTE_SENSITIVE;
        } else if (!attributes[i].pValue) {
            /* Sizing call: reports the length and copies nothing. */
            attributes[i].ulValueLen = found->length;
        } else if (attributes[i].ulValueLen < found->length) {
            attributes[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
            result = CKR_BUFFER_TOO_SMALL;
        } else {
            memcpy(attributes[i].pValue, found->value, found->length);
            attributes[i].ulValueLen = found->length;
            /* Only filling lies, sizing stays truthful. For a 4 byte value and lieExtra 3, the
               caller sizes 4, receives 4 bytes and is told 7. */
            if (g_script.lieExtra && attributes[i].type == g_script.lieType)
                attributes[i].ulValueLen += g_script.lieExtra;
        }
    }
    return result;
}

/* A new object of the template's attributes (those that fit). */
static CK_RV KeepTemplate(CK_ATTRIBUTE_PTR attributes, CK_ULONG count, CK_OBJECT_HANDLE_PTR handle)
{
    if (g_script.objectCount >= FAKE_MAX_OBJECTS)
        return CKR_DEVICE_MEMORY;
    /* The entry counts as an object only once objectCount is raised at the end. The raised count
       is also the handle, so the object at index 0 gets handle 1. */
    FakeObject* object = &g_script.objects[g_script.objectCount];
    object->count = 0;
    for (CK_ULONG i = 0; i < count && object->count < FAKE_MAX_ATTRIBUTES; ++i) {
        /* A value that is too long is left out without an error; reading it back then gives
           CKR_ATTRIBUTE_TYPE_INVALID. */
        if (attributes[i].ulValueLen > FAKE_MAX_VALUE)
            continue;
        FakeAttribute* copy = &object->attributes[object->count++];
        copy->type = attributes[i].type;
        copy->length = attributes[i].ulValueLen;
        memcpy(copy->value, attributes[i].pValue, attributes[i].ulValueLen);
    }
    *handle = ++g_script.objectCount;
    return CKR_OK;
}

static CK_RV CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count,
                          CK_OBJECT_HANDLE_PTR handle)
{
    (void)session;
    CK_RV rv = Forced(FAKE_CREATE_OBJECT);
    if (rv)
        return rv;
    /* The count is kept as passed, while at most FAKE_MAX_ATTRIBUTES types are stored. Attributes
       that KeepTemplate() leaves out for their size are listed here all the same. A forced failure
       returns earlier and keeps the record of the previous call. */
    g_script.lastCreateCount = (unsigned)count;
    for (CK_ULONG i = 0; i < count && i < FAKE_MAX_ATTRIBUTES; ++i)
        g_script.lastCreateTemplate[i] = attributes[i].type;
    return KeepTemplate(attributes, count, handle);
}

static CK_RV DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE handle)
{
    (void)session;
    (void)handle;
    /* The object stays in the script and its handle stays valid; only the call is noted. Handles
       are positions, so the other ones do not shift either. */
    return Forced(FAKE_DESTROY_OBJECT);
}

static CK_RV Logout(CK_SESSION_HANDLE session)
{
    (void)session;
    return Forced(FAKE_LOGOUT);
}

static CK_RV InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG length)
{
    (void)session;
    (void)pin;
    /* Just the length is kept, and before the forced result, so failed calls leave it too. */
    g_script.lastInitPinLength = length;
    return Forced(FAKE_INIT_PIN);
}

static CK_RV SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength, CK_UTF8CHAR_PTR newPin,
                    CK_ULONG newLength)
{
    (void)session;
    (void)oldPin;
    (void)newPin;
    /* Entry 0 is the old PIN's length, entry 1 the new one's. */
    g_script.lastSetPinLengths[0] = oldLength;
    g_script.lastSetPinLengths[1] = newLength;
    return Forced(FAKE_SET_PIN);
}

static CK_RV GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info)
{
    (void)session;
    CK_RV rv = Forced(FAKE_GET_SESSION_INFO);
    if (rv)
        return rv;
    memset(info, 0, sizeof *info);
    /* Comes from the script alone: C_Login and C_Logout do not change it. */
    info->state = g_script.sessionState;
    info->flags = g_script.sessionFlags;
    return CKR_OK;
}

static CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    (void)session;
    CK_RV rv = Forced(FAKE_SIGN_INIT);
    /* The arguments are recorded ahead of both failure checks, so they describe the last attempt,
       not the last success. */
    g_script.lastSignMechanism = mechanism->mechanism;
    g_script.lastSignKey = key;
    g_script.lastSignParameterLength = mechanism->ulParameterLen;
    /* A longer parameter is not copied, but its length above is still recorded. */
    if (mechanism->pParameter && mechanism->ulParameterLen <= sizeof g_script.lastSignParameter)
        memcpy(g_script.lastSignParameter, mechanism->pParameter, mechanism->ulParameterLen);
    if (rv)
        return rv;
    /* The flag lives in the script, so a test can see whether an operation was left open. */
    if (g_script.signActive)
        return CKR_OPERATION_ACTIVE;
    g_script.signActive = 1;
    return CKR_OK;
}

/* Sizing and filling as PKCS#11 has them; a failure other than a too small
 * buffer ends the operation. */
static CK_RV Produce(CK_BYTE_PTR out, CK_ULONG_PTR length, CK_RV fillResult)
{
    if (!g_script.signActive)
        return CKR_OPERATION_NOT_INITIALIZED;
    /* Sizing neither ends the operation nor meets fillResult, so a failure scripted there strikes
       only once the caller has a buffer. */
    if (!out) {
        *length = g_script.signatureLength;
        return CKR_OK;
    }
    if (fillResult) {
        if (fillResult != CKR_BUFFER_TOO_SMALL)
            g_script.signActive = 0;
        return fillResult;
    }
    /* The operation stays active, so the caller can come back with a buffer of the length reported
       here. */
    if (*length < g_script.signatureLength) {
        *length = g_script.signatureLength;
        return CKR_BUFFER_TOO_SMALL;
    }
    /* A signatureLength of 3 gives A0 A1 A2; from index 96 on the values wrap round to 00. With
       inflate 2 the reported length would then be 5, although 3 bytes were written. */
    for (CK_ULONG i = 0; i < g_script.signatureLength; ++i)
        out[i] = (CK_BYTE)(0xA0 + i);
    *length = g_script.signatureLength + g_script.inflate;
    g_script.signActive = 0;
    return CKR_OK;
}

static CK_RV Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLength, CK_BYTE_PTR signature,
                  CK_ULONG_PTR length)
{
    (void)session;
    (void)data;
    g_script.lastSignDataLength = dataLength;
    CK_RV rv = Forced(FAKE_SIGN);
    /* A forced result strikes the sizing call as well, unlike signFillResult, which goes to
       Produce() and affects filling only. */
    if (rv) {
        if (rv != CKR_BUFFER_TOO_SMALL)
            g_script.signActive = 0;
        return rv;
    }
    return Produce(signature, length, g_script.signFillResult);
}

static CK_RV SignFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature, CK_ULONG_PTR length)
{
    (void)session;
    CK_RV rv = Forced(FAKE_SIGN_FINAL);
    if (rv) {
        if (rv != CKR_BUFFER_TOO_SMALL)
            g_script.signActive = 0;
        return rv;
    }
    /* signFillResult is not passed on here, so it has no effect on C_SignFinal. */
    return Produce(signature, length, CKR_OK);
}

static CK_RV GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR publicTemplate,
                             CK_ULONG publicCount, CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                             CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey)
{
    (void)session;
    CK_RV rv = Forced(FAKE_GENERATE_KEY_PAIR);
    /* Recorded before a forced failure is returned, as in SignInit(). */
    g_script.lastGenerateMechanism = mechanism->mechanism;
    g_script.lastGenerateCounts[0] = (unsigned)publicCount;
    g_script.lastGenerateCounts[1] = (unsigned)privateCount;
    if (rv)
        return rv;
    /* The public key is stored first and gets the lower handle: 1 and 2 if the script had no
       objects. If there is room for just one, the public object remains although the call returns
       CKR_DEVICE_MEMORY. */
    rv = KeepTemplate(publicTemplate, publicCount, publicKey);
    return rv ? rv : KeepTemplate(privateTemplate, privateCount, privateKey);
}

static CK_RV GetMechanismList(CK_SLOT_ID id, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count)
{
    CK_RV rv = Forced(FAKE_GET_MECHANISM_LIST);
    if (rv)
        return rv;
    if (!Slot(id))
        return CKR_SLOT_ID_INVALID;
    if (list) {
        /* On this answer and when sizing, the true count is reported; inflate is added only after
           a successful fill. */
        if (*count < g_script.mechanismCount) {
            *count = g_script.mechanismCount;
            return CKR_BUFFER_TOO_SMALL;
        }
        for (unsigned i = 0; i < g_script.mechanismCount; ++i)
            list[i] = g_script.mechanisms[i];
        *count = g_script.mechanismCount + g_script.inflate;
        return CKR_OK;
    }
    *count = g_script.mechanismCount;
    return CKR_OK;
}

static CK_RV GetMechanismInfo(CK_SLOT_ID id, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info)
{
    CK_RV rv = Forced(FAKE_GET_MECHANISM_INFO);
    if (rv)
        return rv;
    if (!Slot(id))
        return CKR_SLOT_ID_INVALID;
    /* mechanisms and mechanismInfo run in parallel, so an entry's index must be the same in both.
       A type that is not listed ends in CKR_MECHANISM_INVALID. */
    for (unsigned i = 0; i < g_script.mechanismCount; ++i) {
        if (g_script.mechanisms[i] == type) {
            *info = g_script.mechanismInfo[i];
            return CKR_OK;
        }
    }
    return CKR_MECHANISM_INVALID;
}

/* The variant without C_GetFunctionList exports the table under another
 * name, which the library never asks for. */
#ifndef FAKE_NO_FUNCTION_LIST
#define FAKE_FUNCTION_LIST_NAME C_GetFunctionList
#else
#define FAKE_FUNCTION_LIST_NAME Fake_GetFunctionList
#endif
/* Each call fills the same static table again with the same pointers, so repeated calls do no
   harm. Entries not set here, such as C_SignUpdate, stay null. The call itself is not noted in the
   script. */
EXPORT CK_RV FAKE_FUNCTION_LIST_NAME(CK_FUNCTION_LIST_PTR_PTR list)
{
    g_functions.version.major = 2;
    g_functions.version.minor = 20;
    g_functions.C_Initialize = Initialize;
    g_functions.C_Finalize = Finalize;
    g_functions.C_GetInfo = GetInfo;
    g_functions.C_GetSlotList = GetSlotList;
    g_functions.C_GetSlotInfo = GetSlotInfo;
    g_functions.C_GetTokenInfo = GetTokenInfo;
    g_functions.C_InitToken = InitToken;
    g_functions.C_OpenSession = OpenSession;
    g_functions.C_CloseSession = CloseSession;
    g_functions.C_Login = Login;
    g_functions.C_FindObjectsInit = FindObjectsInit;
    g_functions.C_FindObjects = FindObjects;
    g_functions.C_FindObjectsFinal = FindObjectsFinal;
    g_functions.C_GetAttributeValue = GetAttributeValue;
    g_functions.C_CreateObject = CreateObject;
    g_functions.C_DestroyObject = DestroyObject;
    g_functions.C_Logout = Logout;
    g_functions.C_InitPIN = InitPIN;
    g_functions.C_SetPIN = SetPIN;
    g_functions.C_GetSessionInfo = GetSessionInfo;
    g_functions.C_SignInit = SignInit;
    g_functions.C_Sign = Sign;
    g_functions.C_SignFinal = SignFinal;
    g_functions.C_GenerateKeyPair = GenerateKeyPair;
    g_functions.C_GetMechanismList = GetMechanismList;
    g_functions.C_GetMechanismInfo = GetMechanismInfo;
    *list = &g_functions;
    return CKR_OK;
}

#ifdef FAKE_READER_CARD_PAIR
EXPORT CK_RV C_GetReaderCardPair(CK_SLOT_ID slot, void** pair)
{
    (void)slot;
    /* On a forced failure the caller gets a null pair and lockPair is not run. */
    CK_RV rv = Forced(FAKE_GET_READER_CARD_PAIR);
    *pair = rv ? NULL : g_script.readerCardPair;
    /* Runs before the return, so the caller receives the pair with its lock already taken. */
    if (*pair && g_script.lockPair)
        g_script.lockPair(*pair);
    return rv;
}

/* Bound by the container extension; the tests do not call it. */
EXPORT CK_RV C_DeleteContainer(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    (void)session;
    (void)object;
    return CKR_FUNCTION_NOT_SUPPORTED;
}
#endif

#ifdef FAKE_CARD_PROPERTY
/* Gemalto's vendor entry point: property 5 is the serial (bytes 1, 2, ...),
 * whose length the script reports whatever the buffer. */
EXPORT CK_RV C_GetCardProperty(CK_SLOT_ID slot, CK_BYTE property, CK_BYTE flags, CK_BYTE_PTR buffer,
                               CK_ULONG_PTR length)
{
    (void)slot;
    (void)flags;
    /* Has a counter of its own and does not pass through Forced(): it cannot be made to fail and
       is missing from trace. */
    g_script.cardPropertyCalls++;
    g_script.lastCardProperty = property;
    CK_ULONG fill = property == 5 ? g_script.serialLength : 12;
    /* Writing stops at the buffer's end, yet the full length is reported with CKR_OK. With
       serialLength 10 and room for 4, the buffer holds 1, 2, 3, 4 and the length says 10. */
    for (CK_ULONG i = 0; i < fill && i < *length; ++i)
        buffer[i] = (CK_BYTE)(i + 1);
    *length = fill;
    return CKR_OK;
}
#endif

#ifndef FAKE_NO_VENDOR
EXPORT CK_RV C_GetSlotListEx(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count, CK_BBOOL invalidate)
{
    (void)present;
    /* SlotList() counts the call once more under FAKE_GET_SLOT_LIST, so this counter tells how
       many of those came through the vendor function. */
    g_script.slotListExCalls++;
    g_script.lastInvalidateCache = invalidate;
    return SlotList(list, count);
}

EXPORT CK_RV C_PINPadPseudoLogin(CK_SESSION_HANDLE session)
{
    /* Kept even if the login is forced to fail, so the handle passed can be checked. */
    g_script.lastPseudoLoginSession = session;
    return Forced(FAKE_PINPAD_LOGIN);
}

#ifndef FAKE_NO_CORE_DIALOG
EXPORT CK_RV C_SetCorePINPadDialog(void* dialog)
{
    /* The pointer is only stored for comparison; the module does not call through it. */
    g_script.setCoreDialogCalls++;
    g_script.coreDialog = dialog;
    return CKR_OK;
}
#endif
#endif

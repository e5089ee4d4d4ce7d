/* A PKCS#11 module that passes every call to softhsm2 (or the module that
 * QEL_LYING_PKCS11_TARGET names) and lies where QEL_LYING_PKCS11 asks it
 * to. That variable is read at each call, so that one process can change
 * the module's behaviour between its steps; it holds a comma-separated list
 * of behaviours:
 *   public-key-full        C_CreateObject of a public key answers
 *                          CKR_DEVICE_MEMORY (a full token)
 *   certificate-failing    C_CreateObject of a certificate answers
 *                          CKR_GENERAL_ERROR (a token busy elsewhere)
 *   certificate-failing-every-second
 *                          every second C_CreateObject of a certificate
 *                          (counted over the module's life, from every
 *                          thread) answers CKR_GENERAL_ERROR
 *   generated-unreadable   after a C_GenerateKeyPair, reading the new public
 *                          key's attributes answers CKR_DEVICE_ERROR
 *   slot-list-too-small    the filling C_GetSlotList answers
 *                          CKR_BUFFER_TOO_SMALL every time
 *   slot-count-huge        the sizing C_GetSlotList reports 2^61 slots
 *   mechanism-count-huge   the sizing C_GetMechanismList reports 2^61
 *   attribute-length-huge  a sized C_GetAttributeValue reports 2^62 bytes
 *                          for every attribute of variable length
 *   attribute-length-16m   a sized C_GetAttributeValue reports 16 MiB (the
 *                          most one value may have) for every attribute of
 *                          variable length
 *   signature-length-huge  the sizing C_Sign reports 2^62 bytes
 *   logout-waits-for-a-sign
 *                          C_Logout waits (1 s at most) until a C_SignInit
 *                          comes, and a C_SignInit that comes while a
 *                          logout waits goes on only after that logout
 *   pin-count-hidden       C_GetTokenInfo reports neither a low count of the
 *                          user PIN's tries nor its final try
 *   one-call-at-a-time     one call at a time reaches the module, whatever
 *                          thread makes it (softhsm2's file store is not
 *                          safe for calls from several threads at once)
 * QelLyingPkcs11_SlotListCalls counts the filling C_GetSlotList calls,
 * QelLyingPkcs11_InitializeFlags gives the flags of the last C_Initialize,
 * QelLyingPkcs11_LoginPinLength the length of the last PIN given to C_Login,
 * QelLyingPkcs11_LogoutsWaiting the logouts now waiting for a sign. */
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <p11-kit/pkcs11.h>

#include "LyingPkcs11OneCall.h"

#define EXPORT __attribute__((visibility("default")))

static CK_FUNCTION_LIST g_list;
static CK_FUNCTION_LIST_PTR g_target;
static CK_OBJECT_HANDLE g_generatedPublic;
static unsigned long g_slotListCalls;
static CK_FLAGS g_initializeFlags;
static CK_ULONG g_loginPinLength;
static unsigned long g_certificatesAsked;
/* The order of logouts and signs of logout-waits-for-a-sign. */
static pthread_mutex_t g_orderMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_orderChanged = PTHREAD_COND_INITIALIZER;
static unsigned long g_logoutsWaiting;
static unsigned long g_logoutsDone;
static unsigned long g_signsStarted;

int Lies(const char* behaviour)
{
    const char* list = getenv("QEL_LYING_PKCS11");
    size_t length = strlen(behaviour);
    while (list != NULL && *list != '\0') {
        const char* end = strchr(list, ',');
        size_t item = end ? (size_t)(end - list) : strlen(list);
        if (item == length && strncmp(list, behaviour, length) == 0)
            return 1;
        list = end ? end + 1 : NULL;
    }
    return 0;
}

EXPORT unsigned long QelLyingPkcs11_SlotListCalls(void) { return g_slotListCalls; }
EXPORT CK_FLAGS QelLyingPkcs11_InitializeFlags(void) { return g_initializeFlags; }
EXPORT CK_ULONG QelLyingPkcs11_LoginPinLength(void) { return g_loginPinLength; }

EXPORT unsigned long QelLyingPkcs11_LogoutsWaiting(void)
{
    pthread_mutex_lock(&g_orderMutex);
    unsigned long waiting = g_logoutsWaiting;
    pthread_mutex_unlock(&g_orderMutex);
    return waiting;
}

/* Waits under g_orderMutex until `*counter` is no longer `seen`, 1 s at most. */
static void WaitForChange(const unsigned long* counter, unsigned long seen)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    while (*counter == seen && pthread_cond_timedwait(&g_orderChanged, &g_orderMutex, &deadline) != ETIMEDOUT) {
    }
}

static CK_RV Logout(CK_SESSION_HANDLE session)
{
    if (Lies("logout-waits-for-a-sign")) {
        pthread_mutex_lock(&g_orderMutex);
        ++g_logoutsWaiting;
        WaitForChange(&g_signsStarted, g_signsStarted);
        --g_logoutsWaiting;
        pthread_mutex_unlock(&g_orderMutex);
    }
    CK_RV rv = g_target->C_Logout(session);
    pthread_mutex_lock(&g_orderMutex);
    ++g_logoutsDone;
    pthread_cond_broadcast(&g_orderChanged);
    pthread_mutex_unlock(&g_orderMutex);
    return rv;
}

static CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    if (Lies("logout-waits-for-a-sign")) {
        pthread_mutex_lock(&g_orderMutex);
        if (g_logoutsWaiting > 0) {
            ++g_signsStarted;
            pthread_cond_broadcast(&g_orderChanged);
            WaitForChange(&g_logoutsDone, g_logoutsDone);
        }
        pthread_mutex_unlock(&g_orderMutex);
    }
    return g_target->C_SignInit(session, mechanism, key);
}

static CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length)
{
    g_loginPinLength = length;
    return g_target->C_Login(session, user, pin, length);
}

static CK_RV Initialize(CK_VOID_PTR arguments)
{
    g_initializeFlags = arguments ? ((CK_C_INITIALIZE_ARGS*)arguments)->flags : 0;
    return g_target->C_Initialize(arguments);
}

static CK_RV GetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    if (list == NULL && Lies("slot-count-huge")) {
        *count = (CK_ULONG)1 << 61;
        return CKR_OK;
    }
    if (list != NULL && Lies("slot-list-too-small")) {
        ++g_slotListCalls;
        *count += 1;
        return CKR_BUFFER_TOO_SMALL;
    }
    return g_target->C_GetSlotList(present, list, count);
}

static CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info)
{
    CK_RV rv = g_target->C_GetTokenInfo(slot, info);
    if (rv == CKR_OK && info != NULL && Lies("pin-count-hidden"))
        info->flags &= ~(CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY);
    return rv;
}

static CK_RV GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count)
{
    if (list == NULL && Lies("mechanism-count-huge")) {
        *count = (CK_ULONG)1 << 61;
        return CKR_OK;
    }
    return g_target->C_GetMechanismList(slot, list, count);
}

static int IsTemplateOf(CK_ATTRIBUTE_PTR attributes, CK_ULONG count, CK_OBJECT_CLASS objectClass)
{
    for (CK_ULONG i = 0; i < count; ++i)
        if (attributes[i].type == CKA_CLASS && attributes[i].ulValueLen == sizeof(CK_OBJECT_CLASS) &&
            *(const CK_OBJECT_CLASS*)attributes[i].pValue == objectClass)
            return 1;
    return 0;
}

static CK_RV CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count,
                          CK_OBJECT_HANDLE_PTR object)
{
    if (Lies("public-key-full") && IsTemplateOf(attributes, count, CKO_PUBLIC_KEY))
        return CKR_DEVICE_MEMORY;
    if (IsTemplateOf(attributes, count, CKO_CERTIFICATE)) {
        if (Lies("certificate-failing"))
            return CKR_GENERAL_ERROR;
        if (Lies("certificate-failing-every-second") &&
            __atomic_add_fetch(&g_certificatesAsked, 1, __ATOMIC_SEQ_CST) % 2 == 0)
            return CKR_GENERAL_ERROR;
    }
    return g_target->C_CreateObject(session, attributes, count, object);
}

static CK_RV GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR publicTemplate,
                             CK_ULONG publicCount, CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                             CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey)
{
    CK_RV rv = g_target->C_GenerateKeyPair(session, mechanism, publicTemplate, publicCount, privateTemplate,
                                           privateCount, publicKey, privateKey);
    if (rv == CKR_OK && Lies("generated-unreadable"))
        g_generatedPublic = *publicKey;
    return rv;
}

static CK_RV GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR attributes,
                               CK_ULONG count)
{
    if (object != 0 && object == g_generatedPublic && Lies("generated-unreadable"))
        return CKR_DEVICE_ERROR;
    CK_RV rv = g_target->C_GetAttributeValue(session, object, attributes, count);
    if (Lies("attribute-length-huge") || Lies("attribute-length-16m"))
        for (CK_ULONG i = 0; i < count; ++i)
            if (attributes[i].pValue == NULL && attributes[i].ulValueLen != CK_UNAVAILABLE_INFORMATION)
                attributes[i].ulValueLen = Lies("attribute-length-huge") ? (CK_ULONG)1 << 62 : (CK_ULONG)16 << 20;
    return rv;
}

static CK_RV DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    CK_RV rv = g_target->C_DestroyObject(session, object);
    if (rv == CKR_OK && object == g_generatedPublic)
        g_generatedPublic = 0;
    return rv;
}

static CK_RV Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG length, CK_BYTE_PTR signature,
                  CK_ULONG_PTR signatureLength)
{
    if (signature == NULL && Lies("signature-length-huge")) {
        *signatureLength = (CK_ULONG)1 << 62;
        return CKR_OK;
    }
    return g_target->C_Sign(session, data, length, signature, signatureLength);
}

EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (list == NULL)
        return CKR_ARGUMENTS_BAD;
    if (g_target == NULL) {
        const char* path = getenv("QEL_LYING_PKCS11_TARGET");
        void* module = dlopen(path && *path ? path : "/usr/lib/softhsm/libsofthsm2.so", RTLD_NOW | RTLD_LOCAL);
        CK_C_GetFunctionList get = module ? (CK_C_GetFunctionList)dlsym(module, "C_GetFunctionList") : NULL;
        if (get == NULL || get(&g_target) != CKR_OK || g_target == NULL)
            return CKR_GENERAL_ERROR;
        g_list = *g_target;
        g_list.C_Initialize = Initialize;
        g_list.C_GetSlotList = GetSlotList;
        g_list.C_GetMechanismList = GetMechanismList;
        g_list.C_GetTokenInfo = GetTokenInfo;
        g_list.C_CreateObject = CreateObject;
        g_list.C_GenerateKeyPair = GenerateKeyPair;
        g_list.C_GetAttributeValue = GetAttributeValue;
        g_list.C_DestroyObject = DestroyObject;
        g_list.C_Sign = Sign;
        g_list.C_Login = Login;
        g_list.C_Logout = Logout;
        g_list.C_SignInit = SignInit;
        OneCallAtATime(&g_list);
    }
    *list = &g_list;
    return CKR_OK;
}

/*
 * Puts a lock around the functions of a PKCS#11 function list, so that calls from different
 * threads reach the module behind it one after another while the behaviour is asked for.
 * OneCallAtATime saves the list as it stands, then writes a generated wrapper over each listed
 * entry; a wrapper takes the lock if asked to, calls the saved entry and lets go. One table of
 * names and signatures is expanded twice, to define the wrappers and to install them, so the two
 * cannot drift apart.
 */
#include "LyingPkcs11OneCall.h"

#include <pthread.h>

/* The list as it was before the wrappers went in. C_GetFunctionList calls OneCallAtATime after
   setting its own entries, so these are the lying functions where there are some and the target's
   otherwise; a lie is therefore told with the lock held. */
static CK_FUNCTION_LIST g_inner;
/* Shared by every wrapper, whatever the session or slot. A thread must not take it twice, so a
   function called through g_inner must not come back through the wrapped list; the lying functions
   keep to this by calling g_target directly. */
static pthread_mutex_t g_one = PTHREAD_MUTEX_INITIALIZER;

static int Hold(void)
{
    /* The environment is read again at each call. A call that starts while the behaviour is off
       takes no lock, and so may still overlap with one that started while it was on. */
    if (!Lies("one-call-at-a-time"))
        return 0;
    /* With logout-waits-for-a-sign on as well, a waiting C_Logout keeps this lock, so a C_SignInit
       stops here and cannot wake it; the logout then goes on when its 1 s is over. */
    pthread_mutex_lock(&g_one);
    return 1;
}

/* Goes by what Hold returned and does not ask Lies again: the variable may change during the call,
   and a second look could then leave the mutex locked for good or unlock one that this thread does
   not hold. */
static void Release(int held)
{
    if (held)
        pthread_mutex_unlock(&g_one);
}

/* The parameters and arguments of the shapes that several functions share. */
#define SESSION (CK_SESSION_HANDLE a), (a)
/* A shape is two macro arguments, the parameter list and the matching argument list, each in its
   own parentheses so that its inner commas do not split it. The name tells of types, not of
   direction: C_GenerateRandom fills its buffer, yet takes the length by value and so has this
   shape too. */
#define BYTES_IN (CK_SESSION_HANDLE a, CK_BYTE_PTR b, CK_ULONG c), (a, b, c)
#define BYTES_OUT (CK_SESSION_HANDLE a, CK_BYTE_PTR b, CK_ULONG_PTR c), (a, b, c)
/* Input with its length by value, then output with its length by pointer. C_Verify takes both
   lengths by value, which is why it is written out in the table. */
#define BYTES_IN_OUT (CK_SESSION_HANDLE a, CK_BYTE_PTR b, CK_ULONG c, CK_BYTE_PTR d, CK_ULONG_PTR e), (a, b, c, d, e)
#define KEY_OPERATION (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b, CK_OBJECT_HANDLE c), (a, b, c)
#define ATTRIBUTES (CK_SESSION_HANDLE a, CK_OBJECT_HANDLE b, CK_ATTRIBUTE_PTR c, CK_ULONG d), (a, b, c, d)

/* Every function but C_GetFunctionList and C_WaitForSlotEvent. */
#define FUNCTIONS(F)                                                                                                   \
    F(Initialize, (CK_VOID_PTR a), (a))                                                                                \
    F(Finalize, (CK_VOID_PTR a), (a))                                                                                  \
    F(GetInfo, (CK_INFO_PTR a), (a))                                                                                   \
    F(GetSlotList, (CK_BBOOL a, CK_SLOT_ID_PTR b, CK_ULONG_PTR c), (a, b, c))                                          \
    F(GetSlotInfo, (CK_SLOT_ID a, CK_SLOT_INFO_PTR b), (a, b))                                                         \
    F(GetTokenInfo, (CK_SLOT_ID a, CK_TOKEN_INFO_PTR b), (a, b))                                                       \
    F(GetMechanismList, (CK_SLOT_ID a, CK_MECHANISM_TYPE_PTR b, CK_ULONG_PTR c), (a, b, c))                            \
    F(GetMechanismInfo, (CK_SLOT_ID a, CK_MECHANISM_TYPE b, CK_MECHANISM_INFO_PTR c), (a, b, c))                       \
    F(InitToken, (CK_SLOT_ID a, CK_UTF8CHAR_PTR b, CK_ULONG c, CK_UTF8CHAR_PTR d), (a, b, c, d))                       \
    F(InitPIN, (CK_SESSION_HANDLE a, CK_UTF8CHAR_PTR b, CK_ULONG c), (a, b, c))                                        \
    F(SetPIN, (CK_SESSION_HANDLE a, CK_UTF8CHAR_PTR b, CK_ULONG c, CK_UTF8CHAR_PTR d, CK_ULONG e), (a, b, c, d, e))    \
    F(OpenSession, (CK_SLOT_ID a, CK_FLAGS b, CK_VOID_PTR c, CK_NOTIFY d, CK_SESSION_HANDLE_PTR e), (a, b, c, d, e))   \
    F(CloseSession, SESSION)                                                                                           \
    F(CloseAllSessions, (CK_SLOT_ID a), (a))                                                                           \
    F(GetSessionInfo, (CK_SESSION_HANDLE a, CK_SESSION_INFO_PTR b), (a, b))                                            \
    F(GetOperationState, BYTES_OUT)                                                                                    \
    F(SetOperationState, (CK_SESSION_HANDLE a, CK_BYTE_PTR b, CK_ULONG c, CK_OBJECT_HANDLE d, CK_OBJECT_HANDLE e),     \
      (a, b, c, d, e))                                                                                                 \
    F(Login, (CK_SESSION_HANDLE a, CK_USER_TYPE b, CK_UTF8CHAR_PTR c, CK_ULONG d), (a, b, c, d))                       \
    F(Logout, SESSION)                                                                                                 \
    F(CreateObject, (CK_SESSION_HANDLE a, CK_ATTRIBUTE_PTR b, CK_ULONG c, CK_OBJECT_HANDLE_PTR d), (a, b, c, d))       \
    F(CopyObject, (CK_SESSION_HANDLE a, CK_OBJECT_HANDLE b, CK_ATTRIBUTE_PTR c, CK_ULONG d, CK_OBJECT_HANDLE_PTR e),   \
      (a, b, c, d, e))                                                                                                 \
    F(DestroyObject, (CK_SESSION_HANDLE a, CK_OBJECT_HANDLE b), (a, b))                                                \
    F(GetObjectSize, (CK_SESSION_HANDLE a, CK_OBJECT_HANDLE b, CK_ULONG_PTR c), (a, b, c))                             \
    F(GetAttributeValue, ATTRIBUTES)                                                                                   \
    F(SetAttributeValue, ATTRIBUTES)                                                                                   \
    F(FindObjectsInit, (CK_SESSION_HANDLE a, CK_ATTRIBUTE_PTR b, CK_ULONG c), (a, b, c))                               \
    F(FindObjects, (CK_SESSION_HANDLE a, CK_OBJECT_HANDLE_PTR b, CK_ULONG c, CK_ULONG_PTR d), (a, b, c, d))            \
    F(FindObjectsFinal, SESSION)                                                                                       \
    F(EncryptInit, KEY_OPERATION) F(Encrypt, BYTES_IN_OUT) F(EncryptUpdate, BYTES_IN_OUT) F(EncryptFinal, BYTES_OUT)   \
    F(DecryptInit, KEY_OPERATION) F(Decrypt, BYTES_IN_OUT) F(DecryptUpdate, BYTES_IN_OUT) F(DecryptFinal, BYTES_OUT)   \
    F(DigestInit, (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b), (a, b)) F(Digest, BYTES_IN_OUT) F(DigestUpdate, BYTES_IN) \
    F(DigestKey, (CK_SESSION_HANDLE a, CK_OBJECT_HANDLE b), (a, b)) F(DigestFinal, BYTES_OUT)                          \
    F(SignInit, KEY_OPERATION) F(Sign, BYTES_IN_OUT) F(SignUpdate, BYTES_IN) F(SignFinal, BYTES_OUT)                   \
    F(SignRecoverInit, KEY_OPERATION) F(SignRecover, BYTES_IN_OUT)                                                     \
    F(VerifyInit, KEY_OPERATION)                                                                                       \
    F(Verify, (CK_SESSION_HANDLE a, CK_BYTE_PTR b, CK_ULONG c, CK_BYTE_PTR d, CK_ULONG e), (a, b, c, d, e))            \
    F(VerifyUpdate, BYTES_IN) F(VerifyFinal, BYTES_IN)                                                                 \
    F(VerifyRecoverInit, KEY_OPERATION) F(VerifyRecover, BYTES_IN_OUT)                                                 \
    F(DigestEncryptUpdate, BYTES_IN_OUT) F(DecryptDigestUpdate, BYTES_IN_OUT)                                          \
    F(SignEncryptUpdate, BYTES_IN_OUT) F(DecryptVerifyUpdate, BYTES_IN_OUT)                                            \
    F(GenerateKey, (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b, CK_ATTRIBUTE_PTR c, CK_ULONG d, CK_OBJECT_HANDLE_PTR e),  \
      (a, b, c, d, e))                                                                                                 \
    F(GenerateKeyPair,                                                                                                 \
      (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b, CK_ATTRIBUTE_PTR c, CK_ULONG d, CK_ATTRIBUTE_PTR e, CK_ULONG f,        \
       CK_OBJECT_HANDLE_PTR g, CK_OBJECT_HANDLE_PTR h),                                                                \
      (a, b, c, d, e, f, g, h))                                                                                        \
    F(WrapKey,                                                                                                         \
      (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b, CK_OBJECT_HANDLE c, CK_OBJECT_HANDLE d, CK_BYTE_PTR e,                 \
       CK_ULONG_PTR f),                                                                                                \
      (a, b, c, d, e, f))                                                                                              \
    F(UnwrapKey,                                                                                                       \
      (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b, CK_OBJECT_HANDLE c, CK_BYTE_PTR d, CK_ULONG e, CK_ATTRIBUTE_PTR f,     \
       CK_ULONG g, CK_OBJECT_HANDLE_PTR h),                                                                            \
      (a, b, c, d, e, f, g, h))                                                                                        \
    F(DeriveKey,                                                                                                       \
      (CK_SESSION_HANDLE a, CK_MECHANISM_PTR b, CK_OBJECT_HANDLE c, CK_ATTRIBUTE_PTR d, CK_ULONG e,                    \
       CK_OBJECT_HANDLE_PTR f),                                                                                        \
      (a, b, c, d, e, f))                                                                                              \
    F(SeedRandom, BYTES_IN) F(GenerateRandom, BYTES_IN)                                                                \
    F(GetFunctionStatus, SESSION) F(CancelFunction, SESSION)

/* The shapes' names are expanded before the parameters are taken apart. */
#define DEFINE(name, ...) DEFINE_ONE(name, __VA_ARGS__)
/* F(Logout, SESSION) becomes static CK_RV One_Logout(CK_SESSION_HANDLE a), whose body calls
   g_inner.C_Logout(a). The result is kept in rv so that the lock is given back after the call has
   ended, whether it succeeded or failed, and before the caller goes on. */
#define DEFINE_ONE(name, parameters, arguments)                                                                        \
    static CK_RV One_##name parameters                                                                                 \
    {                                                                                                                  \
        int held = Hold();                                                                                             \
        CK_RV rv = g_inner.C_##name arguments;                                                                         \
        Release(held);                                                                                                 \
        return rv;                                                                                                     \
    }
FUNCTIONS(DEFINE)

void OneCallAtATime(CK_FUNCTION_LIST* list)
{
    /* The copy has to come first: taken after the replacement, g_inner would hold the wrappers and
       each would call itself without end. For the same reason a list that is already wrapped must
       not be passed in again. */
    g_inner = *list;
/* Only the name is used here; the shape falls into the variadic part and is dropped. */
#define REPLACE(name, ...) list->C_##name = One_##name;
    /* Entries without a row in the table keep the pointer they had, and calls to them take no
       lock. */
    FUNCTIONS(REPLACE)
#undef REPLACE
}

/* A PKCS#11 module that passes every call to another module, except that
 * it refuses one chosen C_DestroyObject and one chosen C_CreateObject call,
 * for tests of deletions and imports that stop half way. The test reaches
 * the two controls through dlopen of the same file. */
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

static CK_FUNCTION_LIST g_functions;
static CK_FUNCTION_LIST_PTR g_target;
static int g_destroyCalls;
static int g_destroyFailAt;
static int g_createCalls;
static int g_createFailAt;

/* Refuses the call-th C_DestroyObject from now on (0: none). */
EXPORT void FailingModule_FailDestroyAt(int call)
{
    g_destroyFailAt = call;
    g_destroyCalls = 0;
}

/* Refuses the call-th C_CreateObject from now on (0: none). */
EXPORT void FailingModule_FailCreateAt(int call)
{
    g_createFailAt = call;
    g_createCalls = 0;
}

static CK_RV DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    if (++g_destroyCalls == g_destroyFailAt)
        return CKR_DEVICE_ERROR;
    return g_target->C_DestroyObject(session, object);
}

static CK_RV CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count,
                          CK_OBJECT_HANDLE_PTR object)
{
    if (++g_createCalls == g_createFailAt)
        return CKR_DEVICE_ERROR;
    return g_target->C_CreateObject(session, attributes, count, object);
}

EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (!list)
        return CKR_ARGUMENTS_BAD;
    if (!g_target) {
        void* library = dlopen(QEL_SHIM_TARGET, RTLD_NOW | RTLD_LOCAL);
        CK_C_GetFunctionList get = library ? (CK_C_GetFunctionList)dlsym(library, "C_GetFunctionList") : NULL;
        if (!get || get(&g_target) != CKR_OK || !g_target)
            return CKR_GENERAL_ERROR;
        g_functions = *g_target;
        g_functions.C_DestroyObject = DestroyObject;
        g_functions.C_CreateObject = CreateObject;
    }
    *list = &g_functions;
    return CKR_OK;
}

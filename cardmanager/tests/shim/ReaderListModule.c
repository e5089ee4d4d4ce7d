/* The scripted module of the certificate manager's tests, for a program
 * that another process runs: the script comes from the environment.
 * QEL_FAKE_READER names the one reader, with a card in it (no reader when
 * unset); once the file that QEL_FAKE_PULLED names exists, the card is out
 * of that reader. Built under our module's library name in a folder of its
 * own, so that the program loads it in place of ours. */
#include "fake/FakeModule.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static CK_FUNCTION_LIST g_functions;
static CK_FUNCTION_LIST_PTR g_target;
static FakeScript* g_script;

static void ApplyPulled(void)
{
    const char* pulled = getenv("QEL_FAKE_PULLED");
    if (g_script->slotCount > 0 && pulled && access(pulled, F_OK) == 0)
        g_script->slots[0].tokenResult = CKR_TOKEN_NOT_PRESENT;
}

static CK_RV GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    ApplyPulled();
    return g_target->C_GetSlotList(tokenPresent, list, count);
}

static CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info)
{
    ApplyPulled();
    return g_target->C_GetSlotInfo(slot, info);
}

static int Load(void)
{
    void* library = dlopen(QEL_FAKE_FULL, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return 0;
    FakeModule_ScriptFn script = (FakeModule_ScriptFn)dlsym(library, "FakeModule_Script");
    CK_C_GetFunctionList get = (CK_C_GetFunctionList)dlsym(library, "C_GetFunctionList");
    if (!script || !get || get(&g_target) != CKR_OK || !g_target)
        return 0;
    g_script = script();
    memset(g_script, 0, sizeof *g_script);
    strcpy(g_script->manufacturer, "Fake maker");
    strcpy(g_script->description, "Fake module");
    const char* reader = getenv("QEL_FAKE_READER");
    if (reader && *reader) {
        FakeSlot* slot = &g_script->slots[g_script->slotCount++];
        strncpy(slot->description, reader, sizeof slot->description - 1);
        slot->tokenResult = CKR_OK;
        strcpy(slot->label, "card");
        /* A card in use: its PIN is set, so its load asks for no
         * initialisation. */
        slot->extraTokenFlags = CKF_USER_PIN_INITIALIZED;
    }
    g_functions = *g_target;
    g_functions.C_GetSlotList = GetSlotList;
    g_functions.C_GetSlotInfo = GetSlotInfo;
    return 1;
}

EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (!list)
        return CKR_ARGUMENTS_BAD;
    if (!g_target && !Load())
        return CKR_GENERAL_ERROR;
    *list = &g_functions;
    return CKR_OK;
}

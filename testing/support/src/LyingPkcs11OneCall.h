/* The lying module's calls, one at a time when QEL_LYING_PKCS11 asks for
 * "one-call-at-a-time". */
#pragma once

#include <p11-kit/pkcs11.h>

/* Whether QEL_LYING_PKCS11 now lists the behaviour. */
int Lies(const char* behaviour);

/* Replaces every function of `list` but C_GetFunctionList and
 * C_WaitForSlotEvent (which may wait for ever) by one that, with that
 * behaviour on, holds one lock of the process over the call. */
void OneCallAtATime(CK_FUNCTION_LIST* list);

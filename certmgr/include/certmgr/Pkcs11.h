// The PKCS#11 interface as p11-kit declares it (LP64: CK_ULONG is 8 bytes).
#pragma once

#include <p11-kit/pkcs11.h>

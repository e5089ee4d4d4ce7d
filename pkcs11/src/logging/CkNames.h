// Names of PKCS#11 return values and attribute types for the log.
#pragma once

#include <p11-kit/pkcs11.h>

namespace Tarnel {
namespace Pkcs11 {

// "CKR_OK" ... ; "UNKNOWN!" for any value without a name.
const char* CkrName(CK_RV rv);
// "CKA_CLASS" ... and the vendor types; "UNKNOWN!" for any other type.
const char* CkaName(CK_ATTRIBUTE_TYPE type);

} // namespace Pkcs11
} // namespace Tarnel

// The size protocol of an output buffer, as C_Sign, C_Decrypt and the
// digest members answer it.
#pragma once

#include <p11-kit/pkcs11.h>

namespace Tarnel {
namespace Pkcs11 {

// Without a buffer the needed length is answered with CKR_OK, with one too
// small with CKR_BUFFER_TOO_SMALL: true then, the answer in `rv`, and the
// operation goes on. False (`rv` untouched) when the buffer takes it.
inline bool AnswerNeededLength(const CK_BYTE* pOut, CK_ULONG_PTR pulOutLen, CK_ULONG needed, CK_RV& rv)
{
    if (pOut != nullptr && *pulOutLen >= needed)
        return false;
    rv = pOut == nullptr ? CKR_OK : CKR_BUFFER_TOO_SMALL;
    *pulOutLen = needed;
    return true;
}

} // namespace Pkcs11
} // namespace Tarnel

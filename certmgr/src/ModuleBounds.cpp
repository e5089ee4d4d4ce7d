#include "ModuleBounds.h"

#include "certmgr/Exceptions.h"

namespace QelCertMgrc {
namespace ModuleBounds {

CK_ULONG Checked(CK_ULONG reported, CK_ULONG bound, const char* function)
{
    if (reported > bound)
        Exceptions::ThrowUnhandled(0, function);
    return reported;
}

} // namespace ModuleBounds
} // namespace QelCertMgrc

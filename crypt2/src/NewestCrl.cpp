#include "NewestCrl.h"

#include <openssl/bn.h>

namespace QelCrypt2Lib {

bool IsNewerCrl(const X509Crl& candidate, const X509Crl& chosen)
{
    if (!chosen.GetX509Crl())
        return candidate.GetX509Crl() != nullptr;
    if (candidate.GetThisUpdate() != chosen.GetThisUpdate())
        return candidate.GetThisUpdate() > chosen.GetThisUpdate();
    // A CRL without a number counts as older than any numbered one.
    const BIGNUM* mine = candidate.GetCrlNumber();
    const BIGNUM* theirs = chosen.GetCrlNumber();
    if (!mine || !theirs)
        return mine && !theirs;
    return BN_cmp(mine, theirs) > 0;
}

} // namespace QelCrypt2Lib

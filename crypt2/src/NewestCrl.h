// Order of the CRLs of one issuer: the newer one has the later thisUpdate,
// and of two with the same thisUpdate the higher cRLNumber.
#pragma once

#include "crypt2/X509Crl.h"

namespace QelCrypt2Lib {

// True when `candidate` supersedes `chosen` (an empty `chosen` is
// superseded by any CRL).
bool IsNewerCrl(const X509Crl& candidate, const X509Crl& chosen);

} // namespace QelCrypt2Lib

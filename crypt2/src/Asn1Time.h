// ASN.1 times of certificates, CRLs and OCSP responses as library times.
#pragma once

#include "crypt2/CryptTypes.h"

#include <openssl/asn1.h>

namespace QelCrypt2Lib {

// Through GeneralizedTime; false when the time cannot be converted.
bool ToCryptTime(const ASN1_TIME* time, CryptTime& out);

} // namespace QelCrypt2Lib

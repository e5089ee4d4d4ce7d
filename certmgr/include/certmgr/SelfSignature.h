// Whether a certificate is a root: its signature verifies with its own
// public key. A subject equal to the issuer alone proves nothing.
#pragma once

#include "common/QelContainers.h"

namespace QelCertMgrc {

// False for a certificate signed by another key; InternalError "parsing
// cert value failed" for bytes that are no certificate.
bool IsSelfSigned(const qelstd::QelArray<unsigned char>& der);

} // namespace QelCertMgrc

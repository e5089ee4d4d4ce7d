// The RSA modulus of a certificate request kept on a card, as PEM text:
// what tells two keys of one container apart.
#pragma once

#include <vector>

#include "common/QelContainers.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

// Big-endian. InvalidArgument for data that is no PEM request, LibraryError
// ("openssl", ...) for a request without an RSA key.
std::vector<unsigned char> RequestModulus(const qelstd::QelArray<unsigned char>& pem);

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

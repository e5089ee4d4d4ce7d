// Extra trust anchors and a client certificate put into a TLS context while
// an HTTP client's connection is set up (the libcurl context callback).
#pragma once

#include <common/Logger.h>

#include <openssl/ssl.h>

#include <vector>

namespace qelstd {

// Adds `anchors` (in order; a null entry fails) to the context's store and
// installs `clientCertificate` with `clientKey` when the certificate is not
// null (a null key fails). Each failure is logged as an error line to
// `logger`. True when the connection may go on.
bool AddTlsCredentials(SSL_CTX* context, const std::vector<X509*>& anchors, X509* clientCertificate,
                       EVP_PKEY* clientKey, const QelCrypt2Lib::Logger& logger);

} // namespace qelstd

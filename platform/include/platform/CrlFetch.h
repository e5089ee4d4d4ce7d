// Certificate revocation lists from their distribution points: only http
// and https URLs, at most 4 MiB, within 10 seconds (5 to connect).
#pragma once

#include <openssl/x509.h>

#include <string>
#include <vector>

namespace qelwin {

// The URLs of the certificate's CRL distribution points, in order.
std::vector<std::string> CrlDistributionUrls(X509* certificate);
// The CRL (DER or PEM) at the URL; null when it cannot be had or read. The
// caller frees it.
X509_CRL* FetchCrl(const std::string& url);

} // namespace qelwin

// Certificate revocation lists from their distribution points: only http
// and https URLs, at most 4 MiB, within 10 seconds (5 to connect) and never
// past the deadline of the chain build that asks.
#pragma once

#include <openssl/x509.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qelwin {

// The http and https URLs of the certificate's CRL distribution points, in
// order (the only ones fetched).
std::vector<std::string> CrlDistributionUrls(X509* certificate);
// The CRL (DER or PEM) at the URL; null when it cannot be had or read, or
// when the deadline has passed. The caller frees it.
X509_CRL* FetchCrl(const std::string& url, std::chrono::steady_clock::time_point deadline);

// All revocation fetches of one chain build end within this many
// milliseconds: the REG_DWORD "ChainRevAccumulativeUrlRetrievalTimeoutMilliseconds"
// of HKLM "SOFTWARE\Policies\Microsoft\SystemCertificates\ChainEngine\Config"
// (read only from a machine file root alone writes), 20000 when absent or 0.
uint32_t RevocationFetchDeadlineMs();
constexpr uint32_t kDefaultRevocationFetchDeadlineMs = 20000;
// Distribution points (http and https URLs) fetched at most per certificate.
constexpr size_t kMaxCrlFetchesPerCertificate = 4;

} // namespace qelwin

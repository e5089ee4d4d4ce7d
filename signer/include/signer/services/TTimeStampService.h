// One time stamp for a message imprint, the way the engine obtains it:
// the request, one exchange with the TSA, the reply's status and token.
#pragma once

#include "platform/CertContext.h"

#include <cstdint>
#include <string>
#include <vector>

struct TTimeStampServer {
    std::string url;
    // Dotted identifier; empty asks for the TSA's default policy.
    std::string policy;
    // 0 the system's settings, 1 direct, 3 the named proxy below.
    uint32_t accessType = 0;
    std::string proxy;
    std::string proxyUserName;
    std::string proxyPassword;
    // Offered when the TSA asks for one; stays the caller's.
    const qelwin::CertContext* clientCertificate = nullptr;
};

class TTimeStampService {
public:
    static constexpr uint32_t kLibraryErrorBase = 700;
    static constexpr uint32_t kErrorTransfer = 751;

    // 0 with the DER TimeStampToken in `token`; otherwise the signer's error
    // number: 700 minus the library's result (the request or the reply), or
    // 751 for a failed exchange, with the text for its "%s" in `argument`.
    // A token that stamps another imprint, or another policy than the one
    // requested, is refused as an unexpected response (712, the address).
    // A token whose signature does not verify with the certificate it
    // carries, or whose TSA certificate was not valid at the token's time or
    // is self-signed, is refused with 708; one without that certificate with
    // 714.
    static uint32_t Obtain(const std::vector<uint8_t>& hash, const std::string& hashAlgorithm,
                           const TTimeStampServer& server, std::vector<uint8_t>& token, std::string& argument);
};

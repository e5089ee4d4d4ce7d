// An RFC 3161 request built through the time-stamp library: never a nonce,
// always asking for the TSA's certificate.
#pragma once

#include "signer/services/TtiLib.h"

#include <cstdint>
#include <string>
#include <vector>

class TTimeStampQuery : public TtiLib {
public:
    TTimeStampQuery();

    // False, and every later Encode refused with -1, when the identifier
    // has 128 characters or more.
    bool SetPolicy(const std::string& policy);
    // False, as above, for an identifier of 128 characters or more or a
    // hash longer than 128 bytes.
    bool SetMessageImprint(const std::vector<uint8_t>& hash, const std::string& hashAlgorithm);
    // The DER request replaces `out`; false with the library's result kept.
    bool Encode(std::vector<uint8_t>& out);

    int GetLastError() const { return lastError_; }
    uint32_t GetFlags() const { return flags_; }
    const TtiRequest& Request() const { return request_; }

private:
    bool Refuse();

    TtiRequest request_{};
    uint32_t flags_ = 0;
    int lastError_ = 0;
    bool refused_ = false;
};

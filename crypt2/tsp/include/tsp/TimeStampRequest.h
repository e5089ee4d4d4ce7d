// An RFC 3161 TimeStampReq built from a digest.
#pragma once

#include "tsp/TspHash.h"

#include <string>
#include <vector>

namespace QelTsp2Lib {

class TimeStampRequest {
public:
    static constexpr size_t kMaxNonceBytes = 512;
    // Draws of the random generator before GenerateNonce gives up.
    static constexpr int kNonceDraws = 3;

    TimeStampRequest();
    virtual ~TimeStampRequest() = default;

    void Reset();
    // DER of the request: 102 without imprint or algorithm, 113 when it
    // cannot be encoded.
    std::vector<unsigned char> Encode() const;
    // 8 random bytes, the first never 0; 113 when the generator keeps failing.
    void GenerateNonce();

    TspHashAlg HashAlg = 0;
    std::vector<unsigned char> MessageImprint;
    unsigned char Nonce[kMaxNonceBytes] = {};
    size_t NonceLength = 0;
    std::string PolicyId;
    bool CertReq = true;
};

} // namespace QelTsp2Lib

// What a signing operation reports back: the signing time, the time-stamp
// token it obtained, the hash type of the signed bytes and their digest;
// each null until set.
#pragma once

#include <tsp/TspTimeStamp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace QelPades2Lib {

struct SigningResult {
    std::unique_ptr<int64_t> signingTime;
    std::unique_ptr<QelTsp2Lib::TspTimeStamp> timeStamp;
    // A CryptHash type: 1 SHA-1 to 5 SHA-512.
    std::unique_ptr<int32_t> hashType;
    std::unique_ptr<std::vector<unsigned char>> digest;
};

} // namespace QelPades2Lib

// One follow-up request of one of the user's certificates, as the
// certificate-information service reports it.
#pragma once

#include <cstdint>
#include <string>

struct TNextCertInfo {
    int32_t qualified = 0;
    std::string requestId;
    std::string requestState;
    std::string serialNumber;
    std::string certificateState;
    uint64_t notBefore = 0; // FILETIME, UTC
    uint64_t notAfter = 0;  // FILETIME, UTC
    std::string userId;
};

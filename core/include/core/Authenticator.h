// Mutual authentication between card and host, producing the keys and the
// counter of a secure-messaging session.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/AES.h"
#include "core/CMAC.h"

namespace Tarnel {
namespace Core {

struct AuthenticationResult {
    std::unique_ptr<AES> cipher; // CBC, K_ENC, zero IV, padding off
    std::unique_ptr<CMAC> mac;   // over an AES with K_MAC
    std::vector<uint8_t> ssc;    // 16 bytes
};

class Authenticator {
public:
    virtual ~Authenticator();
    // Failures are thrown as WscError.
    virtual AuthenticationResult Authenticate() = 0;
};

} // namespace Core
} // namespace Tarnel

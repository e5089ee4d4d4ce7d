// The device authentication of the Starcos eSign cards (CWA 14890-1 with
// AES-128, AES-CMAC and a SHA-1 key derivation), sent through the card's
// command channel in plain form.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Authenticator.h"

namespace Tarnel {
namespace Core {

class Wsc;

class StarcosAuthenticator : public Authenticator {
public:
    // `channel` is the owner; the keys are copied.
    StarcosAuthenticator(Wsc* channel, const std::vector<uint8_t>& staticMacKey,
                         const std::vector<uint8_t>& staticEncKey);
    ~StarcosAuthenticator() override;

    AuthenticationResult Authenticate() override;
    // Selects the MF and reads EF.SN.ICC; throws WscError.
    void Read_EF_SN_ICC();
    // The same with the error turned into its result; 0 on success.
    int32_t TryRead_EF_SN_ICC();
    const std::vector<uint8_t>& ChipSerialNumber() const { return chipSerialNumber_; }

private:
    std::vector<uint8_t> staticMacKey_;
    std::vector<uint8_t> staticEncKey_;
    std::vector<uint8_t> chipSerialNumber_;
    Wsc* channel_;
};

// The Starcos 3.5 eSign profile: its pair of static keys.
class Starcos35eSignAuthenticator : public StarcosAuthenticator {
public:
    explicit Starcos35eSignAuthenticator(Wsc* channel);
};

// The Starcos 3.7 profile: its pair of static keys.
class Starcos37Authenticator : public StarcosAuthenticator {
public:
    explicit Starcos37Authenticator(Wsc* channel);
};

template <typename A>
struct AuthenticatorFactory {
    using AuthenticatorType = A;
    static std::unique_ptr<A> Create(Wsc* channel) { return std::make_unique<A>(channel); }
};

} // namespace Core
} // namespace Tarnel

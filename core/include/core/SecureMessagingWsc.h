// The command layer with a secure-messaging session: once Authenticate has
// succeeded, every command that any operation sends is wrapped, and every
// answer checked and unwrapped before the operation sees it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/SecureMessagingProvider.h"
#include "core/StarcosAuthenticator.h"
#include "core/Wsc.h"

namespace Tarnel {
namespace Core {

// The session handling shared by both authenticator kinds.
class SecureMessagingWscBase : public Wsc {
public:
    ~SecureMessagingWscBase() override;

    // 0 at once when a session exists; otherwise the mutual authentication.
    int32_t Authenticate();
    void DropSession();
    bool HasSession() const { return session_ != nullptr; }
    int32_t TryRead_EF_SN_ICC() { return authenticator_->TryRead_EF_SN_ICC(); }
    StarcosAuthenticator& GetAuthenticator() const { return *authenticator_; }

    void Close() override;
    int32_t ReadBinaryFile(uint8_t* out, int32_t* length) override;
    int32_t UpdateBinary(uint32_t offset, const uint8_t* data, uint32_t length) override;
    int32_t Transmit(const uint8_t* command, uint32_t commandLength, uint8_t* response, uint32_t* responseLength,
                     uint32_t expectedStatusWord) override;

protected:
    SecureMessagingWscBase(CardConnectionManager* manager, bool extendedLengthSupported, IWinSCard* scard);
    void SetAuthenticator(std::unique_ptr<StarcosAuthenticator> authenticator)
    {
        authenticator_ = std::move(authenticator);
    }

private:
    std::unique_ptr<SecureMessagingProvider> session_;
    std::unique_ptr<StarcosAuthenticator> authenticator_;
};

template <typename Factory>
class SecureMessagingWsc : public SecureMessagingWscBase {
public:
    SecureMessagingWsc(CardConnectionManager* manager, bool extendedLengthSupported)
        : SecureMessagingWscBase(manager, extendedLengthSupported, nullptr)
    {
        SetAuthenticator(Factory::Create(this));
    }
    SecureMessagingWsc(CardConnectionManager* manager, bool extendedLengthSupported, IWinSCard& scard)
        : SecureMessagingWscBase(manager, extendedLengthSupported, &scard)
    {
        SetAuthenticator(Factory::Create(this));
    }
};

using Starcos35eSignWsc = SecureMessagingWsc<AuthenticatorFactory<Starcos35eSignAuthenticator>>;
using Starcos37Wsc = SecureMessagingWsc<AuthenticatorFactory<Starcos37Authenticator>>;

} // namespace Core
} // namespace Tarnel

// What all sessions of one token share: the login state and, later, the
// object list and the state of the operations in progress.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Hash.h"

#include "lists/LockableEntry.h"

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Provider;

class SessionGroup : public LockableEntry {
public:
    enum LoginState : uint32_t { LoggedOut = 1, UserLoggedIn = 2, SoLoggedIn = 3 };

    static constexpr size_t kMaxSoPinLength = 16;

    SessionGroup(Pkcs11Provider& provider, CK_SLOT_ID slotId) : provider_(provider), slotId_(slotId) {}
    ~SessionGroup() override { ClearSoPin(); }

    CK_SLOT_ID GetSlotId() const { return slotId_; }
    uint32_t GetLoginState() const { return loginState_; }
    void SetLoginState(uint32_t state) { loginState_ = state; }
    Pkcs11Provider& Provider() const { return provider_; }

    // The SO PIN of the SO's login, kept only while it lasts (the user
    // PIN cache never holds it). False when it is too long to keep.
    bool SetSoPin(const uint8_t* pin, size_t length)
    {
        ClearSoPin();
        if (pin == nullptr || length > kMaxSoPinLength)
            return false;
        std::memcpy(soPin_, pin, length);
        soPinLength_ = length;
        return true;
    }
    const uint8_t* SoPin() const { return soPin_; }
    size_t SoPinLength() const { return soPinLength_; }
    // The digest under way for all sessions of the token (none: idle). The
    // group owns the hash, also when the operation is never finished.
    Core::Hash* GetDigest() const { return digest_.get(); }
    void SetDigest(std::unique_ptr<Core::Hash> hash) { digest_ = std::move(hash); }
    void EndDigest() { digest_.reset(); }

    void ClearSoPin()
    {
        volatile uint8_t* bytes = soPin_;
        for (size_t i = 0; i < kMaxSoPinLength; ++i)
            bytes[i] = 0;
        soPinLength_ = 0;
    }

private:
    Pkcs11Provider& provider_;
    uint32_t loginState_ = LoggedOut;
    CK_SLOT_ID slotId_;
    uint8_t soPin_[kMaxSoPinLength] = {};
    size_t soPinLength_ = 0;
    std::unique_ptr<Core::Hash> digest_;
};

} // namespace Pkcs11
} // namespace Tarnel

// The PIN roles a context has authenticated, with the PIN of each role, and
// the card logins made with them.
#pragma once

#include <cstdint>
#include <vector>

#include "CardScopes.h"
#include "core/PinCache.h"

namespace TarnelMinidriver {

class MinidriverContext;

class AuthStates {
public:
    static constexpr uint32_t kRoleCount = 8;

    explicit AuthStates(MinidriverContext& context);
    AuthStates(const AuthStates&) = delete;
    AuthStates& operator=(const AuthStates&) = delete;

    // Verifies a plain PIN on the card, or a session PIN against the card's
    // file system, and marks the role authenticated.
    void CheckSessionPin(uint32_t role, const uint8_t* pin, uint32_t length, bool isSessionPin);
    LoginScope LoginCard(uint32_t role);
    std::vector<uint8_t> GenerateSessionPin(uint32_t role);
    void WritePin(uint32_t role, const uint8_t* pin, uint32_t length);
    void MarkAuthenticated(uint32_t role);
    void Deauthenticate(uint32_t role);
    // Bit r set when role r is authenticated.
    uint32_t GetAuthenticatedRoles() const;

    // The roles that an authentication of `role` covers.
    static uint8_t CoverageOf(uint32_t role);

private:
    struct Entry {
        Tarnel::Core::PinCache pin{nullptr};
        uint32_t authenticatedBy = 0;
    };
    Entry& At(uint32_t role);

    MinidriverContext& context_;
    std::vector<Entry> entries_;
};

} // namespace TarnelMinidriver

#include "AuthStates.h"

#include <openssl/rand.h>

#include <algorithm>

#include "MinidriverContext.h"
#include "MinidriverErrors.h"
#include "VirtualFileSystem.h"
#include "common/QelLog.h"
#include "core/ReaderCardPair.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

namespace w = qelwin;

bool HasPinPad(Tarnel::Core::ReaderCardPair& pair)
{
    return pair.GetReader() != nullptr && pair.GetReader()->HasPinPad();
}

} // namespace

AuthStates::AuthStates(MinidriverContext& context) : context_(context), entries_(kRoleCount) {}

uint8_t AuthStates::CoverageOf(uint32_t role)
{
    static const uint8_t kMasks[kRoleCount] = {0x01, 0x1A, 0x04, 0x1A, 0x1A, 0x20, 0x40, 0x80};
    return role < kRoleCount ? kMasks[role] : 0;
}

AuthStates::Entry& AuthStates::At(uint32_t role)
{
    if (role >= kRoleCount)
        ThrowScardError(w::SCARD_E_INVALID_PARAMETER, "invalid PinId");
    return entries_[role];
}

void AuthStates::MarkAuthenticated(uint32_t role)
{
    const uint8_t mask = CoverageOf(role);
    for (uint32_t i = 0; i < kRoleCount; ++i) {
        if (mask & (1u << i)) {
            entries_[i].authenticatedBy |= 1u << role;
            QelLog::LogInfo() << "PIN " << i << "authenticated by authentication of PIN " << role;
        }
    }
}

void AuthStates::Deauthenticate(uint32_t role)
{
    Entry& entry = At(role);
    if (!context_.FileSystem().HasSessionPin(role)) {
        QelLog::LogInfo() << "Clearing PIN cache " << role;
        entry.pin.Clear();
    }
    for (Entry& other : entries_)
        other.authenticatedBy &= ~(1u << role);
}

uint32_t AuthStates::GetAuthenticatedRoles() const
{
    uint32_t roles = 0;
    for (uint32_t i = 0; i < kRoleCount; ++i)
        if (entries_[i].authenticatedBy != 0)
            roles |= 1u << i;
    return roles;
}

void AuthStates::WritePin(uint32_t role, const uint8_t* pin, uint32_t length)
{
    RaiseCoreResult(At(role).pin.Write(pin, length), "");
    MarkAuthenticated(role);
}

void AuthStates::CheckSessionPin(uint32_t role, const uint8_t* pin, uint32_t length, bool isSessionPin)
{
    Entry& entry = At(role);
    Tarnel::Core::ReaderCardPair& pair = context_.ReaderCardPair();
    if (isSessionPin) {
        const std::vector<uint8_t> presented = pin != nullptr ? std::vector<uint8_t>(pin, pin + length)
                                                              : std::vector<uint8_t>();
        if (!context_.FileSystem().SessionPinMatches(role, presented))
            ThrowScardError(w::SCARD_W_WRONG_CHV, "Presented session PIN doesn't match");
        if (!entry.pin.HasPin() && !HasPinPad(pair)) {
            std::optional<std::vector<uint8_t>> remembered = context_.FileSystem().GetPin(role, 0);
            if (!remembered)
                ThrowScardError(w::SCARD_W_WRONG_CHV, "Session PIN expired");
            RaiseCoreResult(entry.pin.Write(remembered->data(), remembered->size()), "");
            std::fill(remembered->begin(), remembered->end(), 0);
        }
        MarkAuthenticated(role);
        return;
    }
    {
        LoginScope login(OpenCard(pair), CardPinFromMinidriverPinId(role), pin, length);
        QelLog::LogInfo() << "Writing PIN to cache " << role;
        RaiseCoreResult(entry.pin.Write(pin, length), "");
    }
    MarkAuthenticated(role);
}

LoginScope AuthStates::LoginCard(uint32_t role)
{
    Entry& entry = At(role);
    if (entry.authenticatedBy == 0)
        ThrowScardError(w::SCARD_W_SECURITY_VIOLATION, "Attempted to login to card without calling Authenticate");
    const uint32_t cardPin = CardPinFromMinidriverPinId(role);
    Tarnel::Core::ReaderCardPair& pair = context_.ReaderCardPair();
    if (HasPinPad(pair))
        return LoginScope(OpenCard(pair), cardPin, nullptr, 0);
    uint32_t source = 0;
    for (uint32_t i = 1; i < kRoleCount && source == 0; ++i)
        if (entry.authenticatedBy & (1u << i))
            source = i;
    if (source == 0)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "Did not find PIN in any authState");
    QelLog::LogInfo() << "Reading PIN " << source << "to authenticate PIN " << role;
    std::vector<uint8_t> pin(256);
    size_t length = pin.size();
    RaiseCoreResult(entries_[source].pin.Read(pin.data(), &length), "Failed to read PinCache");
    try {
        LoginScope login(OpenCard(pair), cardPin, pin.data(), static_cast<uint32_t>(length));
        std::fill(pin.begin(), pin.end(), 0);
        return login;
    } catch (...) {
        std::fill(pin.begin(), pin.end(), 0);
        throw;
    }
}

std::vector<uint8_t> AuthStates::GenerateSessionPin(uint32_t role)
{
    std::vector<uint8_t> sessionPin(8);
    if (RAND_bytes(sessionPin.data(), static_cast<int>(sessionPin.size())) != 1)
        ThrowScardError(w::SCARD_E_UNEXPECTED, "Failed to generate random number");
    context_.FileSystem().WriteSessionPin(role, sessionPin);
    return sessionPin;
}

} // namespace TarnelMinidriver

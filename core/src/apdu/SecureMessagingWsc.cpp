/*
 * Adds an encrypted, MAC-protected layer on top of the plain card channel. Authenticate() runs the
 * authenticator and turns its cipher, MAC and counter into a session. Whether that session exists
 * steers the rest: without one, Transmit() hands commands straight to Wsc, and with one it wraps
 * the command, sends it through Wsc and unwraps the answer. File reads and writes adapt their stop
 * rule and chunk size in the same way.
 */
#include "base/GuardedOperation.h"
#include "core/SecureMessagingWsc.h"

#include <cstring>
#include <vector>

#include "common/CoreExceptions.h"
#include "core/CoreLog.h"
#include "platform/WinError.h"

namespace Tarnel {
namespace Core {

using namespace qelwin;

namespace {
constexpr uint32_t kSecuredAnswerCapacity = 600;
} // namespace

SecureMessagingWscBase::SecureMessagingWscBase(CardConnectionManager* manager, bool extendedLengthSupported,
                                               IWinSCard* scard)
    : Wsc(manager, extendedLengthSupported, scard != nullptr ? *scard : GetSCardInterface())
{
}

SecureMessagingWscBase::~SecureMessagingWscBase()
{
    authenticator_.reset();
    session_.reset();
}

int32_t SecureMessagingWscBase::Authenticate()
{
    // A live session is kept and nothing is sent; new keys need DropSession() or Close() first.
    if (session_)
        return ERROR_SUCCESS;
    try {
        AuthenticationResult result = authenticator_->Authenticate();
        session_ = std::make_unique<SecureMessagingProvider>(result.cipher.release(), result.mac.release(),
                                                             std::move(result.ssc));
        return ERROR_SUCCESS;
    } catch (const WscError& e) {
        // A WscError carries its own result code, which reaches the caller unchanged; other
        // exceptions end as SCARD_F_INTERNAL_ERROR.
        session_.reset();
        return e.Result();
    } catch (const TarnelCoreException& e) {
        session_.reset();
        LogCoreException("SecureMessagingWsc::Authenticate()", e);
    } catch (...) {
        session_.reset();
        CoreLogError(GetCoreLogTarget(), "SecureMessagingWsc::Authenticate() : Unknown exception occured.");
    }
    return SCARD_F_INTERNAL_ERROR;
}

void SecureMessagingWscBase::DropSession()
{
    session_.reset();
}

void SecureMessagingWscBase::Close()
{
    // The session keys belong to this connection, so a later Open() must be followed by a new
    // Authenticate().
    DropSession();
    Wsc::Close();
}

int32_t SecureMessagingWscBase::ReadBinaryFile(uint8_t* out, int32_t* length)
{
    // Wrapped answers can be shorter than the data asked for.
    return ReadBinaryFileWith(out, length, session_ == nullptr);
}

int32_t SecureMessagingWscBase::UpdateBinary(uint32_t offset, const uint8_t* data, uint32_t length)
{
    // With a session, 500 bytes go out as 223 + 223 + 54; without one, as 255 + 245.
    return UpdateBinaryWith(offset, data, length, session_ ? 223 : 255);
}

int32_t SecureMessagingWscBase::Transmit(const uint8_t* command, uint32_t commandLength, uint8_t* response,
                                         uint32_t* responseLength, uint32_t expectedStatusWord)
{
    if (!session_)
        return Wsc::Transmit(command, commandLength, response, responseLength, expectedStatusWord);
    if (response == nullptr || responseLength == nullptr)
        return SCARD_E_INVALID_PARAMETER;
    try {
        const std::vector<uint8_t> secured = session_->WrapCommand(command, commandLength);
        std::vector<uint8_t> answer(kSecuredAnswerCapacity);
        uint32_t received = kSecuredAnswerCapacity;
        const int32_t result = Wsc::Transmit(secured.data(), static_cast<uint32_t>(secured.size()), answer.data(),
                                             &received, expectedStatusWord);
        // A transport error returns here and leaves the session in place; an exception below or
        // above ends it.
        if (result != 0)
            return result;
        const std::vector<uint8_t> plain = session_->UnwrapResponse(answer.data(), received);
        if (plain.size() > *responseLength) {
            *responseLength = static_cast<uint32_t>(plain.size());
            return ERROR_INSUFFICIENT_BUFFER;
        }
        // SendApdu() reads the last two bytes of this buffer as the status word, so the unwrapped
        // answer has to end with it.
        std::memcpy(response, plain.data(), plain.size());
        *responseLength = static_cast<uint32_t>(plain.size());
        return ERROR_SUCCESS;
    } catch (const TarnelCoreException& e) {
        LogCoreException("SecureMessagingWsc::SendApduCoreSecureMessaging()", e);
    } catch (...) {
        CoreLogError(GetCoreLogTarget(), "SecureMessagingWsc::SendApduCoreSecureMessaging() : Unknown exception occured.");
    }
    // Reached after an exception. Dropping the session makes the next Authenticate() run the whole
    // exchange instead of returning at once.
    session_.reset();
    return SCARD_W_SECURITY_VIOLATION;
}

} // namespace Core
} // namespace Tarnel

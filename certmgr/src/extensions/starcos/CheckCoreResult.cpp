/*
 * Turns result codes of the Tarnel core into the card manager's exceptions, so a caller can pass
 * the result of a core call straight on. CheckCoreResult returns for success and for one warning;
 * the other codes leave it as an exception, and those without a case of their own go through
 * ThrowCoreLibraryError. ThrowIfCardMissing serves calls that report failure by a null pointer and
 * so have no code to translate.
 */
#include "certmgr/extensions/starcos/CheckCoreResult.h"

#include <new>
#include <string>

#include "certmgr/Exceptions.h"
#include "common/CoreResult.h"
#include "core/Reader.h"
#include "core/ReaderCardPair.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {
namespace {

// The vendor-defined results the card manager shows as such.
constexpr CK_RV kOperationNotAllowed = 0x80001000;
constexpr CK_RV kAccessDenied = 0x80001001;
constexpr int32_t kPolicyViolated = 133;

// Widens char by char without decoding, which is enough for ASCII names. The length is measured on
// the text, so null must not get here.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

[[noreturn]] void ThrowCardError(CK_RV rv, int32_t secondCode = 0)
{
    // Built as a named object because the second code is set after construction, before the throw.
    Exceptions::CardError error(0, std::wstring(), rv);
    error.SetSecondCode(secondCode);
    throw error;
}

} // namespace

void CheckCoreResult(int32_t result, const char* operation, CoreAuthCode authCode)
{
    using namespace Tarnel::Core;
    // The kind tells whoever catches NotAuthorized which code was refused. Anything but PUK and
    // StoragePIN, including a number cast from an int, counts as the user PIN.
    const int32_t pinKind = authCode == CoreAuthCode::PUK          ? Exceptions::NotAuthorized::SOPIN
                            : authCode == CoreAuthCode::StoragePIN ? Exceptions::NotAuthorized::FileStoragePIN
                                                                   : Exceptions::NotAuthorized::UserPIN;
    switch (result) {
    case OK:
    case WARN_CARD_CONTAINER_NAME_CHANGED:
        return;
    // A warning by name, but thrown all the same, so that the caller does not go on as after a
    // success.
    case WARN_SPE_CANCELED_BY_USER:
        throw Exceptions::UserCancelled();
    case ERR_NO_MEMORY:
        throw std::bad_alloc();
    case ERR_INVALID_PARAMETER:
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_ARGUMENTS_BAD);
    case ERR_SCARD_FCE_FAILED:
    case 103:
    case ERR_OPERATION_FAILED:
    case ERR_CARD_OBJECT_ID_OVERFLOW:
        ThrowCardError(CKR_FUNCTION_FAILED);
    case ERR_BUFFER_TOO_SMALL:
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_BUFFER_TOO_SMALL);
    case ERR_WRONG_INPUT_DATA_LENGTH:
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_DATA_LEN_RANGE);
    case ERR_OPERATION_NOT_ALLOWED:
        ThrowCardError(kOperationNotAllowed, -1);
    case ERR_PARSE_CERTIFICATE:
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_ATTRIBUTE_VALUE_INVALID);
    case ERR_SIGNATURE_INVALID:
        throw Exceptions::InvalidArgument(0, std::wstring(), CKR_SIGNATURE_INVALID);
    case ERR_READER_TYPE_UNKNOWN:
        throw Exceptions::InvalidCardOperation(0, std::wstring(), CKR_GENERAL_ERROR);
    case ERR_CARD_TYPE_UNKNOWN:
        throw Exceptions::CardNotRecognized();
    case ERR_CARD_NOT_PRESENT:
        throw Exceptions::InvalidCardOperation(0, std::wstring(), CKR_TOKEN_NOT_PRESENT);
    case ERR_CARD_NOT_OPEN:
        throw Exceptions::InvalidCardOperation(0, std::wstring(), CKR_SESSION_CLOSED);
    case ERR_CARD_DATA_INVALID:
        ThrowCardError(CKR_DEVICE_ERROR);
    case ERR_CARD_NO_MEMORY:
        throw Exceptions::CardOutOfMemory();
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of error, which C++ forbids.
    case ERR_CARD_ACCESS_DENIED: {
        Exceptions::NotAuthorized error(0, std::wstring(), kAccessDenied, pinKind);
        error.SetSecondCode(-1);
        throw error;
    }
    case ERR_CARD_AUTH_CODE_NOT_INITIALIZED:
        throw Exceptions::NotAuthorized(0, L"PIN not initialized", CKR_USER_PIN_NOT_INITIALIZED, pinKind);
    case ERR_CARD_AUTH_CODE_BLOCKED:
        throw Exceptions::NotAuthorized(0, L"Attempted login with blocked PIN", CKR_PIN_LOCKED, pinKind);
    case ERR_CARD_AUTH_CODE_INVALID:
        throw Exceptions::NotAuthorized(0, L"Incorrect PIN entered", CKR_PIN_INCORRECT, pinKind);
    case ERR_SPE_TIMEOUT_ELAPSED:
        ThrowCardError(CKR_FUNCTION_CANCELED);
    case kPolicyViolated:
        throw Exceptions::InvalidArgument(0, L"PIN or PUK not confirming to policy", CKR_PIN_INVALID, L"PIN/PUK");
    default:
        ThrowCoreLibraryError(result, operation);
    }
}

void ThrowCoreLibraryError(int32_t result, const char* operation)
{
    throw Exceptions::LibraryError(0, std::wstring(), L"TarnelCore", Wide(operation ? operation : ""),
                                   Wide(Tarnel::Core::CoreResultName(result)));
}

void ThrowIfCardMissing(Tarnel::Core::ReaderCardPair* pair)
{
    if (pair && pair->GetReader())
        pair->GetReader()->GetReaderState(true); // the reader as it is now, not as last seen
    // Must follow the refresh above, since the card state is judged from it. If a card is there
    // the function simply returns, so a caller that still has a failure to report needs its own
    // throw afterwards.
    if (!pair || !pair->GetCard() || pair->GetCardState() < Tarnel::Core::CardStateUnpowered)
        throw Exceptions::CardError(0, std::wstring(), CKR_TOKEN_NOT_PRESENT);
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

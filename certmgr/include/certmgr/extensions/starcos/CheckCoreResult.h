// The card core's result codes as library exceptions.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {
class ReaderCardPair;
}
} // namespace Tarnel

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

// The code the card core authenticates with. Not the dialog's PIN kind nor
// the kind a refusal reports (NotAuthorized::PinKind).
enum class CoreAuthCode : int32_t { UserPIN = 1, PUK = 2, StoragePIN = 3 };

// Returns for success (0, and warning 1: a container's name was changed);
// throws the exception of the result otherwise. A refused code reports the
// kind of authCode: the PUK as the SO PIN, the storage PIN as such, else the
// user PIN.
void CheckCoreResult(int32_t result, const char* operation, CoreAuthCode authCode);

// LibraryError of the library "TarnelCore" for the operation, described by
// the core's name of the result.
[[noreturn]] void ThrowCoreLibraryError(int32_t result, const char* operation);

// For a card step that gave nothing: CardError CKR_TOKEN_NOT_PRESENT when
// the pair's reader holds no card now (pulled, or mute); returns otherwise.
void ThrowIfCardMissing(Tarnel::Core::ReaderCardPair* pair);

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

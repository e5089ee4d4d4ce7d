// The card-core object behind a reader of our own module, handed out by the
// module's vendor entry point C_GetReaderCardPair. Bound only on a module
// that identifies as ours and exports that entry point: a foreign module
// never has a value of its taken for a card-core object.
#pragma once

#include <memory>

#include "certmgr/Pkcs11.h"
#include "certmgr/Reader.h"
#include "certmgr/extensions/ExtensionBase.h"

namespace Tarnel {
namespace Core {
class ReaderCardPair;
}
} // namespace Tarnel

namespace QelCertMgrc {

class Card;

namespace Extensions {
namespace Starcos {

class TarnelBase;

// Releases the pair's lock, taken once by the module for the caller, and
// remembers the binding that handed the pair out.
struct PairUnlock {
    const TarnelBase* origin = nullptr;
    void operator()(Tarnel::Core::ReaderCardPair* pair) const;
};
using LockedPair = std::unique_ptr<Tarnel::Core::ReaderCardPair, PairUnlock>;

class TarnelBase : public Extension<Reader> {
public:
    using GetReaderCardPairFn = CK_RV (*)(CK_SLOT_ID, Tarnel::Core::ReaderCardPair**);

    // InvalidArgument "Reader is not managed using Tarnel libraries" for
    // another module; FuncLoadFailed without the entry point.
    explicit TarnelBase(Reader* reader);
    ~TarnelBase() override;

    // The reader's pair, locked for the caller until the holder goes.
    // Lock order: the module takes its own locks before a pair's, so a
    // thread holding a pair never calls into the module, this included.
    LockedPair GetReaderCardPair();

    // The reader's binding, created on demand; null for a reader of another
    // module (or none).
    static TarnelBase* Of(Reader* reader);
    // The binding of the card's reader, null for another module's. A card
    // whose session is gone (a call met a removed card) has no reader: that
    // is CardError CKR_TOKEN_NOT_PRESENT.
    static TarnelBase* Of(Card* card);
    // The pair of the card's reader, locked for the caller; CardError
    // CKR_TOKEN_NOT_PRESENT once the card's session is gone.
    static LockedPair PairOf(Card* card);

private:
    GetReaderCardPairFn getReaderCardPair_ = nullptr;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

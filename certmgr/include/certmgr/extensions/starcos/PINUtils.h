// PIN operations of the maker's cards through the card core, attached to a
// reader of our own module.
#pragma once

#include <string>

#include "certmgr/Reader.h"
#include "certmgr/extensions/ExtensionBase.h"
#include "certmgr/extensions/PINUtils.h"
#include "certmgr/extensions/starcos/TarnelBase.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class PINUtils : public Extensions::PINUtils, public Extension<Reader> {
public:
    using TargetType = Reader;

    // InvalidArgument "Reader is not managed using TarnelCore" without the
    // card core behind the reader.
    explicit PINUtils(Reader* reader);
    ~PINUtils() override;

    // Each opens the card, runs the core's operation for the code `kind`
    // and closes it; the PINs reach the core as UTF-8 and are wiped after.
    void InitPIN(int kind, const std::wstring& pin) override;
    void ChangePIN(int kind, const std::wstring& oldPin, const std::wstring& newPin) override;
    void UnblockPIN(int kind, const std::wstring& puk, const std::wstring& newPin) override;
    // The default for a login (operation 0), else false.
    bool UsePINPad(int operation, int kind, bool defaultValue) override;
    // The user PIN only: older than the card's PIN policy allows.
    bool IsPINExpired(int kind) override;
    // False on a Starcos 3.7, which unblocks with the PUK alone.
    bool UnblockSetsNewPIN() override;

protected:
    // For derived readers: the refusal text when the core is not there.
    PINUtils(Reader* reader, const wchar_t* refusal);
    LockedPair FetchPair();
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

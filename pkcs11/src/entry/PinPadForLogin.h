// The reader's PIN-pad flag around one card call that verifies or sets a
// code: off unless the code is to be entered on the pad, back as it was
// afterwards.
#pragma once

#include "core/ReaderCardPair.h"

namespace Tarnel {
namespace Pkcs11 {

class PinPadForLogin {
public:
    PinPadForLogin(Core::ReaderCardPair& pair, bool usePinPad) : reader_(pair.GetReader())
    {
        if (reader_ == nullptr)
            return;
        saved_ = reader_->HasPinPad();
        if (!usePinPad)
            reader_->SetHasPinPad(false);
    }
    ~PinPadForLogin()
    {
        if (reader_ != nullptr)
            reader_->SetHasPinPad(saved_);
    }
    PinPadForLogin(const PinPadForLogin&) = delete;
    PinPadForLogin& operator=(const PinPadForLogin&) = delete;

private:
    Core::Reader* reader_;
    bool saved_ = false;
};


} // namespace Pkcs11
} // namespace Tarnel

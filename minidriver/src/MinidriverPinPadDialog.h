// The prompt on screen while the user types a PIN on a PIN-pad reader: the
// card core shows and hides it around its PIN-pad commands.
#pragma once

#include <memory>

#include "core/SPEDlgImpl.h"

namespace QelCardDialogs {
class PinPadDialog;
}

namespace QelTarnelMinidriver {

class MinidirverPinPadDialog : public Tarnel::Core::SPEDlgImpl {
public:
    MinidirverPinPadDialog();
    // The second number is the card core's picture choice; the minidriver
    // always shows its own reader picture.
    void Show(int promptType, int ignored, Tarnel::Core::HWND showArgument) override;
    void Hide() override;
    ~MinidirverPinPadDialog() override;

private:
    std::unique_ptr<QelCardDialogs::PinPadDialog> dialog_;
};

// The module's one prompt.
MinidirverPinPadDialog& ThePinPadDialog();

} // namespace QelTarnelMinidriver

#pragma once
// The prompt shown while the user types the PIN on the reader's own keypad:
// the base dialog without a close box. GUI thread only.

#include "Dialog.h"

namespace QelCardDialogs::Implementation {

class PinPadDialog : public Dialog {
public:
    PinPadDialog()
        : Dialog(false, true)
    {
    }
};

} // namespace QelCardDialogs::Implementation

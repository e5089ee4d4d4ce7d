// The prompt the application shows while a PIN is typed on the reader's
// PIN pad. mode: 0 verify, 1 change, 2 unblock, 3 initialise; pinKind: 1
// user PIN, 2 SO PIN (PUK), 4 PIN of the card's protected file storage.
#pragma once

namespace QelCertMgrc {

class PINPadDialog {
public:
    virtual ~PINPadDialog() = default;
    // Shows a prompt without blocking.
    virtual void Show(int mode, int pinKind) = 0;
    virtual void Hide() = 0;
};

} // namespace QelCertMgrc

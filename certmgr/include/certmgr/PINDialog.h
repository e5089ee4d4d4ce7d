// The application's PIN entry on the keyboard. mode: 0 verify, 1 change, 2
// unblock, 3 initialise; pinKind as DialogPinKind (in mode 3 a mask of the
// PINs to be set).
#pragma once

#include <string>

namespace QelCertMgrc {

// Which PIN a dialog asks for. Not the kind a refusal reports
// (NotAuthorized::PinKind) nor the card core's authentication code.
enum DialogPinKind : int {
    DialogUserPIN = 1,
    DialogSOPIN = 2,
    DialogBothPINs = 3,
    DialogFileStoragePIN = 4,
};

enum DialogMode : int {
    DialogVerify = 0,
    DialogChange = 1,
    DialogUnblock = 2,
    DialogInitialise = 3,
};

class PINDialog {
public:
    virtual ~PINDialog() = default;
    // False when the user cancelled.
    virtual bool Show(int mode, int pinKind) = 0;
    // The first PIN entered: the PIN, the old PIN, the SO PIN or PUK.
    virtual std::wstring GetPIN() = 0;
    // The second: the new PIN (the user PIN when both are initialised).
    virtual std::wstring GetNewPIN() = 0;
};

} // namespace QelCertMgrc

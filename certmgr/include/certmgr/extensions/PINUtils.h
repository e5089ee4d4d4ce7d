// PIN operations a reader does its own way (the maker's card through its
// card core, a PIN pad that collects the PINs), attached to the reader.
// kind: the card core's code, 1 the user PIN, 2 the PUK (SO PIN), 3 the
// storage PIN. operation of UsePINPad: 1 unblock, 2 change, 3 initialise.
#pragma once

#include <string>

namespace QelCertMgrc {

class Reader;

namespace Extensions {

class PINUtils {
public:
    // Implementations are extensions of a reader.
    using TargetType = Reader;

    virtual ~PINUtils() = default;
    virtual void InitPIN(int kind, const std::wstring& pin) = 0;
    virtual void ChangePIN(int kind, const std::wstring& oldPin, const std::wstring& newPin) = 0;
    virtual void UnblockPIN(int kind, const std::wstring& puk, const std::wstring& newPin) = 0;
    // True when the operation is done on the reader's PIN pad with empty
    // PINs.
    virtual bool UsePINPad(int operation, int kind, bool defaultValue) = 0;
    virtual bool IsPINExpired(int kind) = 0;
    // False when unblocking takes the PUK only.
    virtual bool UnblockSetsNewPIN() = 0;
};

} // namespace Extensions
} // namespace QelCertMgrc

// PIN operations on an Ingenico iHC reader, whose PIN pad collects the
// PINs for the card core.
#pragma once

#include "certmgr/extensions/starcos/PINUtils.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class IngenicoReader : public PINUtils {
public:
    // InvalidArgument "Reader does not support Tarnel extensions" without
    // the card core, "Reader is not Ingenico" for another reader kind.
    explicit IngenicoReader(Reader* reader);
    ~IngenicoReader() override;

    // As the plain reader's, with empty PINs.
    void InitPIN(int kind, const std::wstring& pin) override;
    void ChangePIN(int kind, const std::wstring& oldPin, const std::wstring& newPin) override;
    void UnblockPIN(int kind, const std::wstring& puk, const std::wstring& newPin) override;
    // The default for a login, else whether the core takes the PINs from
    // the pad for this code and operation.
    bool UsePINPad(int operation, int kind, bool defaultValue) override;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

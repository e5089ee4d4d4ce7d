// The card manager's Tarnel module binding: the PIN-pad prompt goes to the
// module's card core and to the card core linked into the program.
#pragma once

#include "certmgr/extensions/starcos/TarnelModule.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class TarnelModuleCore : public TarnelModule {
public:
    explicit TarnelModuleCore(PKCS11Module* module);
    // Puts the program core's default prompt back when this binding's
    // prompt is the one installed there.
    ~TarnelModuleCore() override;

    bool SupportsPINPadDialog() override;
    void SetPINPadDialog(PINPadDialog* dialog) override;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

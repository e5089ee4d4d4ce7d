// Hides a shown PIN-pad prompt when the step ends, however it ends.
// Internal to the library.
#pragma once

#include "certmgr/PINPadDialog.h"

namespace QelCertMgrc {

class PromptShown {
public:
    PromptShown(PINPadDialog& dialog, int mode, int pinKind) : dialog_(dialog) { dialog_.Show(mode, pinKind); }
    PromptShown(const PromptShown&) = delete;
    PromptShown& operator=(const PromptShown&) = delete;
    ~PromptShown() { dialog_.Hide(); }

private:
    PINPadDialog& dialog_;
};

} // namespace QelCertMgrc

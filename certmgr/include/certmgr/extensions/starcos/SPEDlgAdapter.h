// The library's PIN-pad prompt in the shape the card core shows it.
#pragma once

#include "certmgr/PINPadDialog.h"
#include "core/SPEDlgImpl.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

class SPEDlgAdapter : public Tarnel::Core::SPEDlgImpl {
public:
    // The core's prompt type (0..9) as the library's mode and PIN kind;
    // any other type is the user PIN's verification.
    static void MapPromptType(int promptType, int& mode, int& pinKind);

    void Show(int promptType, int imageId, Tarnel::Core::HWND parent) override;
    void Hide() override;

    void SetDialog(PINPadDialog* dialog) { dialog_ = dialog; }
    PINPadDialog* GetDialog() const { return dialog_; }

private:
    PINPadDialog* dialog_ = nullptr;
};

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

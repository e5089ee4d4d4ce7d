#include "certmgr/extensions/starcos/SPEDlgAdapter.h"

namespace QelCertMgrc {
namespace Extensions {
namespace Starcos {

void SPEDlgAdapter::MapPromptType(int promptType, int& mode, int& pinKind)
{
    static const struct {
        int mode;
        int pinKind;
    } kMap[] = {{0, 1}, {0, 4}, {0, 1}, {3, 2}, {3, 1}, {3, 4}, {1, 1}, {1, 4}, {2, 1}, {2, 4}};
    if (promptType < 0 || promptType > 9)
        promptType = 0;
    mode = kMap[promptType].mode;
    pinKind = kMap[promptType].pinKind;
}

void SPEDlgAdapter::Show(int promptType, int, Tarnel::Core::HWND)
{
    if (!dialog_)
        return;
    int mode = 0;
    int pinKind = 0;
    MapPromptType(promptType, mode, pinKind);
    dialog_->Show(mode, pinKind);
}

void SPEDlgAdapter::Hide()
{
    if (dialog_)
        dialog_->Hide();
}

} // namespace Starcos
} // namespace Extensions
} // namespace QelCertMgrc

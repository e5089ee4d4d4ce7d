// The prompt shown while a PIN is typed on a PIN-pad reader. A program
// installs its own implementation; otherwise the built-in one is used.
// SPEDlgShow/SPEDlgHide nest: only the outermost pair shows and hides.
#pragma once

namespace Tarnel {
namespace Core {

// A native window handle (HWND on Windows); may be null.
using HWND = void*;

class SPEDlgImpl {
public:
    // promptType 0..9; imageId 0 keeps the image shown last. Returns
    // promptly: the PIN-pad command is sent after it.
    virtual void Show(int promptType, int imageId, HWND parent) = 0;
    virtual void Hide() = 0;
    virtual ~SPEDlgImpl() = default;
};

// Installs `impl` (kept alive by its owner); null reinstalls the built-in
// prompt. Safe from any thread; a prompt already shown is hidden by the
// implementation that showed it.
void SetSPEDlgImpl(SPEDlgImpl* impl);
// Reinstalls the built-in prompt when `impl` is the one installed, so that
// an owner can withdraw its prompt without undoing another owner's.
void UninstallSPEDlgImpl(SPEDlgImpl* impl);
void SPEDlgShow(int promptType, int imageId, HWND parent);
void SPEDlgHide();

// Registers the built-in prompt (done by the prompt's library); until one
// is registered the built-in prompt shows nothing.
void SetSPEDlgDefault(SPEDlgImpl* builtIn);

// The prompt text of a type in a language (0 English, 1 Czech, 2 Slovak),
// UTF-8; types outside 0..9 or languages outside 0..2 give English type 0.
const char* SPEDlgPromptText(int promptType, int language);

} // namespace Core
} // namespace Tarnel

// The built-in PIN-pad prompt: a small window without buttons (the user
// confirms or cancels on the reader) with the prompt text. It lives on the
// card dialogs' GUI thread (wxWidgets allows one GUI thread per process, and
// the drivers show both), starting that thread when nobody has. A program
// that links this library has it as the core's built-in prompt from load.
#pragma once

#include <cstdint>
#include <string>

#include "core/SPEDlgImpl.h"

namespace Tarnel {
namespace Core {

class SPEDlgDefault : public SPEDlgImpl {
public:
    static SPEDlgDefault& Instance();

    void Show(int promptType, int imageId, HWND parent) override;
    void Hide() override;

    // What the prompt shows now (empty text when no prompt is up).
    std::string ShownText() const;
    int ShownCount() const;
    bool QualifiedMarkShown() const;
    uint16_t ImageId() const;

    // Closes the prompt; ends the GUI thread when this prompt started it
    // (also done at unload).
    void Shutdown();

    ~SPEDlgDefault() override;

private:
    SPEDlgDefault() = default;
    struct Gui;
    Gui* m_gui = nullptr;
    uint16_t m_imageId = 102;
    int m_promptType = 0;
};

// Makes SPEDlgDefault the core's built-in prompt (done at load).
void InstallDefaultSPEDlg();

} // namespace Core
} // namespace Tarnel

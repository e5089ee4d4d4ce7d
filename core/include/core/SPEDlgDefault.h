// The built-in PIN-pad prompt: a small window without buttons (the user
// confirms or cancels on the reader) with the prompt text, run by a GUI
// thread of its own (wxWidgets allows one GUI thread per process: every
// prompt is made and destroyed on it, never on the caller's thread).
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

    // Ends the GUI thread (also done at unload).
    void Shutdown();

    ~SPEDlgDefault() override;

private:
    SPEDlgDefault() = default;
    struct Gui;
    Gui* m_gui = nullptr;
    uint16_t m_imageId = 102;
    int m_promptType = 0;
};

// Makes SPEDlgDefault the core's built-in prompt.
void InstallDefaultSPEDlg();

} // namespace Core
} // namespace Tarnel

#pragma once
// The process' message boxes and file chooser (platform/Prompts.h) and the
// certificate chooser (platform/CryptUI.h) as toolkit windows on the
// library's GUI thread. The first prompt starts the
// GUI thread when it does not run yet; without a display (and on the GUI
// thread itself) every prompt answers 0 and chooses no file.

#include "platform/CryptUI.h"
#include "platform/Prompts.h"

#include <mutex>
#include <string>

namespace QelCardDialogs {

class ToolkitPrompts final : public qelwin::PromptHandler, public qelwin::CertificateDialogHandler {
public:
    int MessageBox(const qelwin::MessageBoxRequest& request) override;
    bool ChooseFile(const qelwin::FileChooserRequest& request, std::u16string& path) override;
    // -1 (closed) without a display.
    int ChooseCertificate(const qelwin::CertificateChooserRequest& request) override;
    // The details window; not shown without a display.
    int ViewCertificate(qelwin::HWND owner, const qelwin::CertContext& certificate) override;
    // Ends the GUI thread when a prompt of this object started it; no
    // prompt starts it again afterwards.
    void Stop();

private:
    bool GuiReady();

    std::mutex startMutex;
    bool tried = false;
    bool started = false;
};

} // namespace QelCardDialogs

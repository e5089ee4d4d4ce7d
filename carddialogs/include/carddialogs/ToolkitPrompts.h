#pragma once
// The process' message boxes and file chooser (platform/Prompts.h) and the
// certificate chooser (platform/CryptUI.h) as toolkit windows on the
// library's GUI thread. The first prompt starts the
// GUI thread when it does not run yet; without a display (and on the GUI
// thread itself) every prompt answers 0 and chooses no file.

#include "platform/CryptUI.h"
#include "platform/Prompts.h"

#include <cstdint>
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

namespace Detail {

// UTF-8 of a prompt's text (empty when it is no UTF-16).
std::string PromptText(const std::u16string& text);

// The message-box flags of a MessageBoxW type: its buttons (OK, OK and
// Cancel, Yes-No-Cancel, Yes-No) and icon; 0 for other button sets.
int PromptBoxStyle(uint32_t type);
// The button id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7) of a box's answer.
int PromptBoxResult(int answer);
// The toolkit's wildcard ("description|patterns|...") of a chooser filter:
// description and pattern texts, each ended by a zero character. A
// description without its pattern is left out.
std::string ChooserWildcard(const std::u16string& filter);
// How many description and pattern pairs the filter holds.
unsigned ChooserFilterCount(const std::u16string& filter);

} // namespace Detail

} // namespace QelCardDialogs

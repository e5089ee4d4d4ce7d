// The module's dialogs (signer/TDialogHost.h) as toolkit windows on the card
// dialogs' GUI thread, laid out as their templates say. The first dialog
// starts the GUI thread when it does not run yet; without a display every
// dialog answers -1.
#pragma once

#include <mutex>

#include "signer/TDialogHost.h"

class ToolkitDialogHost final : public TDialogHost {
public:
    int Run(int templateId, qelwin::HWND owner, TDialogHandler& handler) override;
    // Ends the GUI thread when a dialog of this host started it.
    void Stop();

private:
    std::mutex startMutex_;
    bool started_ = false;
};

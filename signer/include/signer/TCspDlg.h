// The provider dialog (template 201): the caller fills the names to offer;
// 1 with the chosen name (OK), 2 (Cancel), another value when it cannot be
// shown.
#pragma once

#include <string>
#include <vector>

#include "signer/TDialogHost.h"

class TCspDlg : public TDialogHandler {
public:
    int DoModal(qelwin::HWND owner) { return RunDialog(kTemplate, owner, *this); }
    void OnInit(TDialogControls& dialog) override;
    void OnCommand(TDialogControls& dialog, int id, int notification) override;

    std::vector<std::string> providers;
    std::string chosen;

    static constexpr int kTemplate = 201;
    static constexpr int kPrompt = 202;
    static constexpr int kList = 203;
};
